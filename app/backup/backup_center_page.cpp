/*
 * Lists the stored backup profiles in a table and lets the user add, delete and run them. Table
 * and window_._backup_profiles are filled together in the same order, so a row number doubles as a
 * list index, and actions on one profile find it through selected_profile_row. Adding and deleting
 * change the stored list, after which the table is filled again from storage instead of being
 * patched. Runs happen in a background job, whose completion handler refills the tables before it
 * shows the report. Checks for scheduled backups are passed on to the scheduler member.
 */
#include "app/backup/backup_center_page.h"

#include "app/backup/backup_profile_form.h"
#include "app/backup/backup_widgets_p.h"
#include "app/window/roz_edere_zerodo.h"
#include "app/window/window_fonts.h"
#include "app/window/window_buttons.h"
#include "cloud_engine/core/number_format.h"
#include "cloud_engine/onedrive_engine.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace vev {

namespace {

// The runner answers (ok, summary) either way; the summary is what the report box shows.
QString summary_of(const MessageResult& res) { return res.ok() ? res.value() : res.error(); }

// The message bytes are read as UTF-8, so non-ASCII letters in it stay intact.
QString failure_text(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

// The scheduler is constructed before the body runs, so the form and the table do not exist yet
// when its constructor receives this page.
BackupCenterPage::BackupCenterPage(RozEdereZerodo& window)
    : QWidget(nullptr), scheduler(window, this), window_(window)
{
    setObjectName(QStringLiteral("page_backup_center"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(10);

    form = new BackupProfileForm(window_);
    // The button sits in the form but is handled here, because adding a profile ends in a refill
    // of this page's table.
    connect(form->btn_bp_add, &QPushButton::clicked, this, [this] { _on_add_backup_profile(); });
    layout->addWidget(form, 0);

    auto* act_row = new QHBoxLayout();
    auto* btn_run_sel_bp = make_button(QStringLiteral("btn_run_sel_bp"),
                                       QStringLiteral("Seçili Yedekleme Profilini Şimdi Başlat"), reg_font(window_.font_family, 9));
    // The buttons of this row pass no data along; their handlers look up the selection or the list
    // at the moment of the click.
    connect(btn_run_sel_bp, &QPushButton::clicked, this, [this] { _on_run_selected_backup_profile(); });
    act_row->addWidget(btn_run_sel_bp);
    auto* btn_run_all_bp = make_button(QStringLiteral("btn_run_all_bp"),
                                       QStringLiteral("Tüm Yedekleme Profillerini Çalıştır"), reg_font(window_.font_family, 9));
    connect(btn_run_all_bp, &QPushButton::clicked, this, [this] { _on_run_all_backup_profiles(); });
    act_row->addWidget(btn_run_all_bp);
    auto* btn_del_bp =
        make_button(QStringLiteral("btn_del_bp"), QStringLiteral("⊖ Seçili Profili Sil"), reg_font(window_.font_family, 9));
    connect(btn_del_bp, &QPushButton::clicked, this, [this] { _on_delete_selected_backup_profile(); });
    act_row->addWidget(btn_del_bp);
    layout->addLayout(act_row);

    // Starts with no rows and six columns. The order of the headers has to match the column
    // numbers used in _refresh_backup_profiles_table.
    tbl_backups = new QTableWidget(0, 6);
    tbl_backups->setObjectName(QStringLiteral("tbl_backups"));
    tbl_backups->setHorizontalHeaderLabels({QStringLiteral("Profil Adı"), QStringLiteral("Yön"),
                                            QStringLiteral("Bilgisayar Klasörü"), QStringLiteral("OneDrive Klasörü"),
                                            QStringLiteral("Zamanlama"), QStringLiteral("Son Durum")});
    QHeaderView* header = tbl_backups->horizontalHeader();
    // Column 0 is 160 pixels wide and adjustable by hand only until the first successful fill,
    // which switches it to stretch.
    header->setSectionResizeMode(0, QHeaderView::Interactive);
    tbl_backups->setColumnWidth(0, 160);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    header->setSectionResizeMode(3, QHeaderView::Stretch);
    header->setSectionResizeMode(4, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(5, QHeaderView::Stretch);
    tbl_backups->verticalHeader()->setVisible(false);
    // selected_profile_row accepts a row only if it is selected as a whole, which this setting
    // makes the normal outcome of a click.
    tbl_backups->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Typing into a cell would change only the display and leave the stored profile as it was.
    tbl_backups->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbl_backups->setFont(reg_font(window_.font_family, 9));
    // With this policy the table emits a signal instead of opening a menu itself. The position it
    // sends is relative to the viewport, which matters when the menu is placed.
    tbl_backups->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tbl_backups, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { _on_backup_context_menu(pos); });
    // The stretch factor of 1 against the form's 0 gives additional height to the table.
    layout->addWidget(tbl_backups, 1);
}

QString BackupCenterPage::direction_label(const QString& direction)
{
    // The comparisons use the codes kept in a profile, not the texts on screen. An unknown code is
    // returned unchanged, so it stays visible in the table instead of turning into an empty cell.
    if (direction == QStringLiteral("pc_to_cloud"))
        return QStringLiteral("↑ Bilgisayar → OneDrive");
    if (direction == QStringLiteral("cloud_to_pc"))
        return QStringLiteral("↓ OneDrive → Bilgisayar");
    if (direction == QStringLiteral("two_way"))
        return QStringLiteral("⇄ Çift Yönlü Eşitleme");
    return direction;
}

QString BackupCenterPage::schedule_text(const BackupProfile& profile)
{
    // An interval of 0 or less means the profile is started by hand. With 30 minutes and
    // only_media set, the result is "Her 30 dk (Medya)"; with 0 and no media filter it is
    // "Manuel".
    QString text = profile.auto_interval_min > 0
                       ? QStringLiteral("Her ") + format_integer_q(profile.auto_interval_min) + QStringLiteral(" dk")
                       : QStringLiteral("Manuel");
    if (profile.only_media)
        text += QStringLiteral(" (Medya)");
    return text;
}

void BackupCenterPage::_refresh_backup_profiles_table()
{
    // Loaded into a local variable first, so that a load that throws leaves the shown list and the
    // rows as they were.
    std::vector<BackupProfile> profiles;
    try {
        profiles = OneDriveEngine::load_backup_profiles();
    } catch (const std::exception& e) {
        // Only a missing file that cannot be written with the defaults gets here; list and table stay paired.
        set_status_with_notice(QStringLiteral("⚠ Yedekleme profilleri okunamadı: ") + failure_text(e));
        return;
    }
    // Replaces the whole list, so references and row numbers obtained earlier no longer hold. Code
    // that must survive a refill keeps a copy of the profile or its id.
    window_._backup_profiles = std::move(profiles);
    const std::vector<BackupProfile>& list = window_._backup_profiles;
    // Surplus rows disappear here: going from five profiles to three drops the last two. The
    // remaining cells are overwritten in the loop, where the table takes ownership of the new
    // items and deletes the old ones.
    tbl_backups->setRowCount(static_cast<int>(list.size()));
    int r = 0;
    for (const BackupProfile& p : list) {
        tbl_backups->setItem(r, 0, new QTableWidgetItem(p.name));
        auto* direction = new QTableWidgetItem(direction_label(p.direction));
        direction->setForeground(backup::BLUE);
        tbl_backups->setItem(r, 1, direction);
        tbl_backups->setItem(r, 2, new QTableWidgetItem(p.local_dir));
        tbl_backups->setItem(r, 3, new QTableWidgetItem(p.remote_dir));
        tbl_backups->setItem(r, 4, new QTableWidgetItem(schedule_text(p)));
        tbl_backups->setItem(r, 5, new QTableWidgetItem(p.last_run + QStringLiteral("  |  ") + p.last_status));
        ++r;
    }
    // Fits the columns to their new contents; after that columns 0 and 5 share the free width with
    // columns 2 and 3, which stretch from the start.
    tbl_backups->resizeColumnsToContents();
    tbl_backups->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    tbl_backups->horizontalHeader()->setSectionResizeMode(5, QHeaderView::Stretch);
}

int BackupCenterPage::selected_profile_row() const
{
    // currentRow is -1 when there is no current cell, and the upper bound keeps the result usable
    // as a list index even if the list is shorter than the table. The returned row is good only
    // until the next fill.
    const int row = tbl_backups->currentRow();
    if (row < 0 || row >= static_cast<int>(window_._backup_profiles.size()))
        return -1;
    // A current cell whose row the user deselected is no selection.
    if (!tbl_backups->selectionModel()->isRowSelected(row, QModelIndex()))
        return -1;
    return row;
}

void BackupCenterPage::set_status_with_notice(const QString& text)
{
    const QString notice = OneDriveEngine::take_state_file_notice();
    if (!window_.lbl_status)
        return;
    // Covers four cases: text alone, notice alone, both joined by two blanks, and neither, which
    // leaves the label as it is. Callers with nothing to say pass an empty text so that only a
    // waiting notice appears.
    if (notice.isEmpty()) {
        if (!text.isEmpty())
            window_.lbl_status->setText(text);
    } else {
        window_.lbl_status->setText(text.isEmpty() ? notice : text + QStringLiteral("  ") + notice);
    }
}

void BackupCenterPage::_on_add_backup_profile()
{
    // Name and remote folder have defaults, so the local folder is the one text the user must
    // supply. Without it nothing is stored and the form keeps its contents.
    QString name = form->inp_bp_name->text().trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Özel OneDrive Yedeği");
    const QString local_dir = form->inp_bp_local->text().trimmed();
    QString remote_dir = form->inp_bp_remote->text().trimmed();
    if (remote_dir.isEmpty())
        remote_dir = QStringLiteral("/Vev_Yedekler");
    if (local_dir.isEmpty()) {
        backup::show_plain_box(&window_, QMessageBox::Information, QStringLiteral("Bilgi"),
                               QStringLiteral("Lütfen yerel bilgisayar klasörünü seçin."));
        return;
    }

    BackupProfile prof;
    prof.name = name;
    prof.local_dir = local_dir;
    prof.remote_dir = remote_dir;
    // Takes the data behind the entry and not its visible text, because direction_label compares
    // codes.
    prof.direction = form->cmb_bp_dir->currentData().toString();
    prof.only_media = form->chk_bp_media->isChecked();
    const QVariant minutes = form->cmb_bp_auto->currentData();
    // An entry without data counts as 0, meaning no automatic runs.
    prof.auto_interval_min = minutes.isValid() ? minutes.toInt() : 0;
    try {
        // The id is made against the list as stored at this moment, under its lock: two adds in one
        // second never share one.
        OneDriveEngine::update_backup_profiles([&prof](std::vector<BackupProfile>& stored) {
            prof.id = OneDriveEngine::make_backup_profile_id(stored);
            stored.push_back(prof);
            return true;
        });
    } catch (const std::exception& e) {
        set_status_with_notice(QStringLiteral("⚠ Yedekleme profili kaydedilemedi: ") + failure_text(e));
        return;
    }
    // Cleared only after a successful save. The folders and the other choices stay, so a similar
    // profile needs little more than a new name.
    form->inp_bp_name->clear();
    _refresh_backup_profiles_table();
    set_status_with_notice(QStringLiteral("✓ '") + name + QStringLiteral("' yedekleme profili eklendi."));
}

void BackupCenterPage::_on_delete_selected_backup_profile()
{
    const int row = selected_profile_row();
    if (row < 0)
        return;
    // The id is copied rather than the row number used, because the stored list may by now differ
    // in order or length from the one on screen.
    const QString id = window_._backup_profiles[static_cast<std::size_t>(row)].id;
    try {
        // Removed by id from the list as stored now, so outcomes that runs stored since the last fill stay.
        OneDriveEngine::update_backup_profiles([&id](std::vector<BackupProfile>& stored) {
            // remove_if moves the profiles to keep to the front and returns the new end; the erase
            // below cuts off the rest. With ids a, b, c and b to delete, a and c move up and one
            // slot is erased.
            const auto gone = std::remove_if(stored.begin(), stored.end(),
                                             [&id](const BackupProfile& p) { return p.id == id; });
            // No stored profile has this id any more, for instance because it was already deleted.
            // The list is left untouched and false is returned; the refill afterwards still
            // removes the outdated row.
            if (gone == stored.end())
                return false;
            stored.erase(gone, stored.end());
            return true;
        });
    } catch (const std::exception& e) {
        set_status_with_notice(QStringLiteral("⚠ Yedekleme profili silinemedi: ") + failure_text(e));
        return;
    }
    _refresh_backup_profiles_table();
    set_status_with_notice(QString());
}

void BackupCenterPage::_execute_backup_profile(const BackupProfile& prof)
{
    // Checked here so that the button and the context menu, which both end in this method, get the
    // same answer. Row 4 is the account page, where the user can sign in.
    if (!window_.engine->is_authenticated()) {
        backup::show_plain_box(&window_, QMessageBox::Warning, QStringLiteral("Bağlantı Gerekli"),
                               QStringLiteral("Yedekleme başlatmak için önce Microsoft OneDrive hesabınızı bağlayın."));
        window_.nav_list->setCurrentRow(4);
        return;
    }
    OneDriveEngine* engine = window_.engine.get();
    // The profile is handed over as an argument at the end of the call. The completion handler
    // captures only a copy of the name, since the reference prof may be gone by the time the run
    // finishes.
    window_._run_async(
        [engine](const BackupProfile& p, const ProgressCallback& progress_cb) {
            return engine->run_backup_profile(p, progress_cb);
        },
        [this, name = prof.name](const MessageResult& res) {
            // The tables are refilled before the report opens, because the box holds this handler
            // until it is closed and the new outcome should be visible behind it.
            _refresh_backup_profiles_table();
            window_._refresh_transfer_history_table();
            window_._refresh_local_files();
            set_status_with_notice((res.ok() ? QStringLiteral("✓") : QStringLiteral("⚠")) + QStringLiteral(" '") + name +
                                   QStringLiteral("' yedeklemesi tamamlandı."));
            backup::show_plain_box(&window_, QMessageBox::Information, QStringLiteral("Yedekleme Raporu"),
                                   summary_of(res));
        },
        QStringLiteral("'") + prof.name + QStringLiteral("' yedekleme profili çalıştırılıyor..."),
        AsyncOptions(this, true), prof);
}

void BackupCenterPage::_on_run_selected_backup_profile()
{
    const int row = selected_profile_row();
    // Without a selected row the user gets a hint instead of silence, unlike on deletion, which
    // simply returns.
    if (row < 0) {
        backup::show_plain_box(&window_, QMessageBox::Information, QStringLiteral("Bilgi"),
                               QStringLiteral("Lütfen çalıştırmak istediğiniz yedekleme profilini tablodan seçin."));
        return;
    }
    // A copy: a fill during the box or the run replaces the list under it.
    const BackupProfile prof = window_._backup_profiles[static_cast<std::size_t>(row)];
    _execute_backup_profile(prof);
}

void BackupCenterPage::_on_run_all_backup_profiles()
{
    // Asked once for the whole batch. Unlike a single run, a missing sign-in shows the box but
    // does not switch to the account page.
    if (!window_.engine->is_authenticated()) {
        backup::show_plain_box(&window_, QMessageBox::Warning, QStringLiteral("Bağlantı Gerekli"),
                               QStringLiteral("Lütfen önce Microsoft OneDrive hesabınızı bağlayın."));
        return;
    }
    // A copy that is then moved into the job: profiles added or deleted while the batch is running
    // do not affect it.
    std::vector<BackupProfile> profs = window_._backup_profiles;
    if (profs.empty())
        return;
    OneDriveEngine* engine = window_.engine.get();
    window_._run_async(
        [engine, profs = std::move(profs)](const ProgressCallback& progress_cb) {
            // Profiles run one after another in list order, and a failed one does not stop the
            // rest, since summary_of turns its error into report text. The job itself answers with
            // success; three profiles give three reports with two separators between them.
            QStringList reports;
            for (const BackupProfile& p : profs)
                reports << summary_of(engine->run_backup_profile(p, progress_cb));
            return MessageResult::success(reports.join(QStringLiteral("\n\n---\n\n")));
        },
        [this](const MessageResult& res) {
            _refresh_backup_profiles_table();
            window_._refresh_transfer_history_table();
            set_status_with_notice(QString());
            backup::show_plain_box(&window_, QMessageBox::Information, QStringLiteral("Toplu Yedekleme Raporu"),
                                   res.value());
        },
        QStringLiteral("Tüm yedekleme profilleri sırayla çalıştırılıyor..."), AsyncOptions(this, true));
}

void BackupCenterPage::_on_backup_context_menu(const QPoint& pos)
{
    // Selects the row under the pointer first, so the menu acts on what was clicked. A click on
    // empty space finds no item and leaves the earlier selection, which the menu then uses; with
    // none, no menu opens.
    if (QTableWidgetItem* item = tbl_backups->itemAt(pos))
        tbl_backups->selectRow(item->row());
    const int row = selected_profile_row();
    if (row < 0)
        return;
    // The actions below capture this copy or one of its folders by value, so a refill while the
    // menu is open cannot change what they act on.
    const BackupProfile prof = window_._backup_profiles[static_cast<std::size_t>(row)];

    QMenu menu(&window_);
    menu.setObjectName(QStringLiteral("backup_context_menu"));
    menu.setFont(reg_font(window_.font_family, 9));
    QAction* act_run = menu.addAction(QStringLiteral("▸ '") + backup::menu_text(prof.name) +
                                      QStringLiteral("' Yedeklemesini Şimdi Başlat"));
    connect(act_run, &QAction::triggered, this, [this, prof] { _execute_backup_profile(prof); });
    QAction* act_local = menu.addAction(QStringLiteral("◈ Yerel Klasörü Gezginde Aç"));
    // Loads the folder and then switches to row 0, the explorer, so the user sees the result at
    // once.
    connect(act_local, &QAction::triggered, this, [this, dir = prof.local_dir] {
        window_._navigate_local(dir);
        window_.nav_list->setCurrentRow(0);
    });
    QAction* act_remote = menu.addAction(QStringLiteral("✦ OneDrive Klasörünü Gezginde Aç"));
    connect(act_remote, &QAction::triggered, this, [this, dir = prof.remote_dir] {
        window_._navigate_remote(dir);
        window_.nav_list->setCurrentRow(0);
    });
    menu.addSeparator();
    QAction* act_delete = menu.addAction(QStringLiteral("⊖ Bu Yedekleme Profilini Sil"));
    // Passes no profile: the handler reads the selection again and removes by id, so it depends on
    // the row selected at the top of this method.
    connect(act_delete, &QAction::triggered, this, [this] { _on_delete_selected_backup_profile(); });
    // The position is relative to the viewport, so it is mapped from there and not from the table,
    // whose header would shift the menu. exec returns after the menu closes, which is why a menu
    // on the stack lives long enough.
    menu.exec(tbl_backups->viewport()->mapToGlobal(pos));
}

// Forwards to the scheduler, so a caller that holds the page can start a check without reaching
// into its members.
void BackupCenterPage::_check_scheduled_backups() { scheduler._check_scheduled_backups(); }

}  // namespace vev
