#pragma once
// Stand-in `ssh` programs on a private PATH, so a test decides what the child does.

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

namespace ssh_test {

// A folder holding one executable `ssh` script, put first on PATH for the test's lifetime.
class StandInSsh {
public:
    explicit StandInSsh(const std::string& script_body, bool keep_system_path = true)
    {
        const char* old = std::getenv("PATH");
        old_path_ = old ? old : "";
        QFile f(dir_.filePath(QStringLiteral("ssh")));
        f.open(QIODevice::WriteOnly);
        f.write(("#!/bin/sh\n" + script_body + "\n").c_str());
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const std::string path = dir_.path().toStdString() + (keep_system_path ? ":" + old_path_ : "");
        ::setenv("PATH", path.c_str(), 1);
    }
    ~StandInSsh() { ::setenv("PATH", old_path_.c_str(), 1); }
    StandInSsh(const StandInSsh&) = delete;
    StandInSsh& operator=(const StandInSsh&) = delete;

    QString file(const QString& name) const { return dir_.filePath(name); }
    std::string dir() const { return dir_.path().toStdString(); }

private:
    QTemporaryDir dir_;
    std::string old_path_;
};

inline QByteArray read_all(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace ssh_test
