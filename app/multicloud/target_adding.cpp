// "Hedef Ekle": the form's target appended to the targets file as it is now.
#include "app/multicloud/target_add_form.h"
#include "app/multicloud/targets_card.h"
#include "app/window/plain_text_widgets.h"
#include "app/window/roz_edere_zerodo.h"
#include "bridge_engine/multicloud/multi_cloud_bridge_engine.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <exception>

namespace vev {

void TargetsCard::_on_add_multicloud_target()
{
    TargetAddForm form(*cmb_mc_provider, *inp_mc_name, *inp_mc_host, *inp_mc_user, *inp_mc_secret);
    if (form.host_missing()) {
        show_plain_box(&window_, QMessageBox::Warning, QStringLiteral("Eksik Bilgi"),
                       QStringLiteral("Lütfen sunucu adresini veya klasör yolunu girin."));
        return;
    }
    // Read afresh, not the list behind the table: a target written meanwhile stays.
    std::vector<MultiCloudTarget> stored = window_.multicloud->load_targets();
    const MultiCloudTarget added = form.target(stored);
    stored.push_back(added);
    try {
        window_.multicloud->save_targets(stored);
    } catch (const std::exception& e) {
        // The form keeps its text, so nothing typed is lost.
        show_with_notice(without_target_secret(QStringLiteral("⚠ Hedef kaydedilemedi: ") + QString::fromStdString(e.what()),
                                               added));
        return;
    }
    form.clear_after_save();
    window_._mc_targets = window_.multicloud->load_targets();
    fill_targets_table();
    show_with_notice(QStringLiteral("✓ '") + added.name + QStringLiteral("' (") + added.provider_label() +
                     QStringLiteral(") çoklu bulut hedeflerine eklendi."));
}

}  // namespace vev
