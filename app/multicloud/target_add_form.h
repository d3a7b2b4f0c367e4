#pragma once

#include "bridge_engine/records/multi_cloud_target.h"

#include <QString>

#include <vector>

class QComboBox;
class QLineEdit;

namespace vev {

// The form for a new target on the targets card: what it describes, and its reset after a save.
class TargetAddForm {
public:
    TargetAddForm(QComboBox& provider, QLineEdit& name, QLineEdit& host, QLineEdit& user, QLineEdit& secret);

    // The provider code of the combo's entry at `index`; one outside the six entries gives "webdav".
    static QString provider_code(int index);
    // The address a provider's target gets when the host field is empty; empty for those that need one.
    static QString default_host(const QString& provider);

    // True when the provider needs a server address and the form has none.
    bool host_missing() const;
    // The name the target gets: the trimmed field, or the entry's text when that is blank.
    QString name() const;
    // The target the form describes, with an id that no target of `stored` has.
    MultiCloudTarget target(const std::vector<MultiCloudTarget>& stored) const;
    // After a save: name and secret go, provider, host and user stay for the next one.
    void clear_after_save();

private:
    QString provider() const;
    QString host() const;

    QComboBox& provider_;
    QLineEdit& name_;
    QLineEdit& host_;
    QLineEdit& user_;
    QLineEdit& secret_;
};

}  // namespace vev
