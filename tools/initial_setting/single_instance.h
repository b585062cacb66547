// One running copy per user: the first copy listens on a local socket; a later one asks it to
// come to the front and ends.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

namespace vmset {

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    // name: the socket and lock name, per user; tests pass their own.
    explicit SingleInstance(const QString& name);
    ~SingleInstance() override;
    // True for the first copy, which then serves raise requests; false after a later copy has
    // asked the first one to come to the front.
    bool Claim(std::function<void()> raise);

    static QString DefaultName();

  private:
    QString name_;
    QLockFile lock_;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> raise_;
};

}  // namespace vmset
