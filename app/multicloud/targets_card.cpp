#include "app/multicloud/targets_card.h"

#include "app/multicloud/multicloud_widgets_p.h"
#include "app/window/roz_edere_zerodo.h"
#include "app/window/window_buttons.h"
#include "app/window/window_fonts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>

namespace vev {

namespace {

QLineEdit* make_field(const QString& name, const QString& placeholder)
{
    auto* field = new QLineEdit();
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    return field;
}

}  // namespace

TargetsCard::TargetsCard(RozEdereZerodo& window, QWidget& page) : window_(window), page_(page) {}

QFrame* TargetsCard::build()
{
    const QString& family = window_.font_family;
    const QFont font = reg_font(family, 9);
    QFrame* mc_card = nullptr;
    QVBoxLayout* mcl = multicloud::section_card(mc_card);

    mcl->addWidget(multicloud::styled_label(
        QStringLiteral("lbl_mc_title"),
        QStringLiteral("3. Çoklu Zozod & Uzak Sunucu Köprüsü (Yandex Disk  •  Google Drive  •  Nextcloud/WebDAV  •  "
                       "FTP/FTPS  •  SFTP/SSH)"),
        reg_font(family, 10), QStringLiteral("color: #A78BFA;")));

    auto* form_grid = new QGridLayout();
    form_grid->setHorizontalSpacing(8);
    form_grid->setVerticalSpacing(6);
    cmb_mc_provider = new QComboBox();
    cmb_mc_provider->setObjectName(QStringLiteral("cmb_mc_provider"));
    cmb_mc_provider->addItems({QStringLiteral("Yandex Disk (WebDAV)"), QStringLiteral("Google Drive (API v3 Token)"),
                               QStringLiteral("Nextcloud / OwnCloud (WebDAV)"), QStringLiteral("FTP / FTPS Sunucu"),
                               QStringLiteral("SFTP / SSH Sunucu"), QStringLiteral("Özel Disk / Klasör Yolu")});
    inp_mc_name = make_field(QStringLiteral("inp_mc_name"), QStringLiteral("Hedef Adı (Örn: Yandex Yedek)"));
    inp_mc_host =
        make_field(QStringLiteral("inp_mc_host"), QStringLiteral("Sunucu / URL / Klasör (Yandex için boş bırakın)"));
    inp_mc_user = make_field(QStringLiteral("inp_mc_user"), QStringLiteral("Kullanıcı Adı / E-posta"));
    inp_mc_secret = make_field(QStringLiteral("inp_mc_secret"), QStringLiteral("Uygulama Şifresi / Token"));
    inp_mc_secret->setEchoMode(QLineEdit::Password);
    auto* btn_mc_add = new QPushButton(QStringLiteral("Hedef Ekle"));
    btn_mc_add->setObjectName(QStringLiteral("btn_mc_add"));
    btn_mc_add->setCursor(Qt::PointingHandCursor);
    btn_mc_add->setMinimumWidth(115);
    QObject::connect(btn_mc_add, &QPushButton::clicked, &page_, [this] { _on_add_multicloud_target(); });
    form_grid->addWidget(cmb_mc_provider, 0, 0);
    form_grid->addWidget(inp_mc_name, 0, 1);
    form_grid->addWidget(inp_mc_host, 0, 2, 1, 2);
    form_grid->addWidget(inp_mc_user, 1, 0, 1, 2);
    form_grid->addWidget(inp_mc_secret, 1, 2);
    form_grid->addWidget(btn_mc_add, 1, 3);
    form_grid->setColumnStretch(0, 2);
    form_grid->setColumnStretch(1, 2);
    form_grid->setColumnStretch(2, 3);
    mcl->addLayout(form_grid);

    auto* mc_split = new QSplitter(Qt::Horizontal);
    mc_split->setObjectName(QStringLiteral("mc_split"));
    tbl_mc_targets = multicloud::make_table(QStringLiteral("tbl_mc_targets"),
                                            {{QStringLiteral("Hedef Adı")},
                                             {QStringLiteral("Sağlayıcı"), QHeaderView::ResizeToContents},
                                             {QStringLiteral("Sunucu / Konum"), QHeaderView::Stretch},
                                             {QStringLiteral("Kullanıcı"), QHeaderView::ResizeToContents}},
                                            font);
    tbl_mc_targets->setColumnWidth(0, 130);
    tbl_mc_targets->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(tbl_mc_targets, &QTableWidget::customContextMenuRequested, &page_,
                     [this](const QPoint& pos) { _on_mc_target_context_menu(pos); });
    QObject::connect(tbl_mc_targets, &QTableWidget::itemSelectionChanged, &page_,
                     [this] { _on_browse_selected_mc_target(); });
    tbl_mc_files = multicloud::make_table(QStringLiteral("tbl_mc_files"),
                                          {{QStringLiteral("Dosya / Klasör"), QHeaderView::Stretch},
                                           {QStringLiteral("Tür"), QHeaderView::ResizeToContents},
                                           {QStringLiteral("Boyut"), QHeaderView::ResizeToContents},
                                           {QStringLiteral("Tarih"), QHeaderView::ResizeToContents}},
                                          font);
    QObject::connect(tbl_mc_files, &QTableWidget::cellDoubleClicked, &page_,
                     [this](int row, int) { _on_mc_file_double_clicked(row); });
    mc_split->addWidget(tbl_mc_targets);
    mc_split->addWidget(tbl_mc_files);
    mc_split->setSizes({560, 560});
    mcl->addWidget(mc_split, 1);

    auto* act_row = new QHBoxLayout();
    act_row->setSpacing(8);
    QPushButton* btn_mc_browse =
        make_button(QStringLiteral("btn_mc_browse"), QStringLiteral("Seçili Hedefi Listele"), font);
    QPushButton* btn_mc_od2t =
        make_button(QStringLiteral("btn_mc_od2t"), QStringLiteral("OneDrive -> Seçili Hedefe Yedekle"), font);
    QPushButton* btn_mc_t2od =
        make_button(QStringLiteral("btn_mc_t2od"), QStringLiteral("⇄ Seçili Hedeften ➔ OneDrive'a Yedekle"), font);
    QPushButton* btn_mc_del = make_button(QStringLiteral("btn_mc_del"), QStringLiteral("⊖ Seçili Hedefi Sil"), font);
    QObject::connect(btn_mc_browse, &QPushButton::clicked, &page_, [this] { _on_browse_selected_mc_target(); });
    QObject::connect(btn_mc_od2t, &QPushButton::clicked, &page_,
                     [this] { _on_run_mc_cross_backup(QStringLiteral("onedrive_to_target")); });
    QObject::connect(btn_mc_t2od, &QPushButton::clicked, &page_,
                     [this] { _on_run_mc_cross_backup(QStringLiteral("target_to_onedrive")); });
    QObject::connect(btn_mc_del, &QPushButton::clicked, &page_, [this] { _on_delete_selected_mc_target(); });
    for (QPushButton* b : {btn_mc_browse, btn_mc_od2t, btn_mc_t2od, btn_mc_del})
        act_row->addWidget(b);
    mcl->addLayout(act_row);
    return mc_card;
}

}  // namespace vev
