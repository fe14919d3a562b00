#pragma once

#include <QObject>

class QSocketNotifier;

namespace vellowstrand {

// Turns SIGTERM, SIGINT and SIGHUP into an orderly quit of the event loop, so that the
// application stops its threads and closes the archive as it does for Quit.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vellowstrand
