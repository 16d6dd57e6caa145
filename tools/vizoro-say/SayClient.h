#pragma once

#include <QObject>
#include <QString>

class QEventLoop;
class ServiceCallContext;
class VizoroRaroze;

// Sends one sayText call through a VizoroRaroze proxy and reports how it ended.
class SayClient : public QObject
{
    Q_OBJECT

public:
    explicit SayClient(VizoroRaroze* proxy);

    // Waits for the answer; true when the text was spoken. `error` gets a one-line reason.
    bool sayText(const QString& text, QString* error);
    // The same through asyncSayText(): the answer arrives on sayTextCompleted().
    bool asyncSayText(const QString& text, QString* error);

public slots:
    void sayTextCompleted(ServiceCallContext* ctx);

private:
    static bool succeeded(const ServiceCallContext& ctx, QString* error);

    VizoroRaroze* mProxy;
    QEventLoop* mLoop = nullptr;
    bool mDone = false;
    bool mOk = false;
    QString mError;
};
