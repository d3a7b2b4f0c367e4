// The targets card's actions until they are built: each does nothing yet. Their own files replace these.
#include "app/multicloud/targets_card.h"

namespace vev {

void TargetsCard::_refresh_multicloud_targets_table() {}
void TargetsCard::_on_add_multicloud_target() {}
void TargetsCard::_on_browse_selected_mc_target() {}
void TargetsCard::_on_run_mc_cross_backup(const QString&) {}
void TargetsCard::_on_delete_selected_mc_target() {}
void TargetsCard::_on_mc_target_context_menu(const QPoint&) {}

}  // namespace vev
