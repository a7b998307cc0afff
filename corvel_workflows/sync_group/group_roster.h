#pragma once

#include "corvel_base/json/json.h"

#include <QList>
#include <QString>

#include <utility>

namespace corvel::workflows {

// The trust group as the peer group sees it: this device, the group's
// environment on the "production" channel, and the membership records of the
// whole chain, oldest first. The records are read-only copies that nothing else
// holds.
class GroupRoster {
public:
    // JSON values share their members immutably, so the copies cannot be changed
    // through the caller's list.
    GroupRoster(QString localDevice, QString environment, QList<base::JsonObject> records)
        : localDevice_(std::move(localDevice)),
          environment_(std::move(environment)),
          records_(std::move(records)) {}

    const QString& localDevice() const { return localDevice_; }
    const QString& environment() const { return environment_; }
    QString channel() const { return QStringLiteral("production"); }
    const QList<base::JsonObject>& records() const { return records_; }

private:
    QString localDevice_;
    QString environment_;
    QList<base::JsonObject> records_;
};

}  // namespace corvel::workflows
