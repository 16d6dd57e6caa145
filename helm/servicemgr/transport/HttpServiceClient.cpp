#include "HttpServiceClient.h"

#include "ServiceCallContext.h"
#include "ServiceEndpointSettings.h"
#include "ServiceInterface.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThreadStorage>
#include <QTimer>

#include <memory>

namespace {

QNetworkAccessManager* threadNetworkManager()
{
    // A QNetworkAccessManager may only be used on the thread that created it.
    static QThreadStorage<QNetworkAccessManager*> managers;
    if (!managers.hasLocalData()) {
        auto* manager = new QNetworkAccessManager;
        // Services are reached directly, whatever proxy the environment names.
        manager->setProxy(QNetworkProxy::NoProxy);
        managers.setLocalData(manager);
    }
    return managers.localData();
}

SvcError errorFromCode(int code)
{
    return code >= SvcTransportError && code <= SvcServerError ? static_cast<SvcError>(code) : SvcServerError;
}

void takeAnswer(QNetworkReply* reply, ServiceCallContext* ctx, bool timedOut)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray body = reply->readAll();
    // The service's own fields of the answer, as it set them on its side of the call.
    for (const auto& field : reply->rawHeaderPairs()) {
        if (field.first.startsWith("X-") || field.first.startsWith("x-"))
            ctx->addResultHeader(field.first, field.second);
    }
    if (timedOut) {
        ctx->setError(SvcTimeout, QStringLiteral("the service did not take the request in time"));
        return;
    }
    if (!status.isValid()) {
        ctx->setError(SvcTransportError, reply->errorString());
        return;
    }
    if (status.toInt() == 200) {
        ctx->setResultData(body);
        ctx->setResultContentType(reply->header(QNetworkRequest::ContentTypeHeader).toString());
        return;
    }
    const QJsonObject error = QJsonDocument::fromJson(body).object();
    const QString message = error.value(QStringLiteral("message")).toString();
    ctx->setError(errorFromCode(error.value(QStringLiteral("error")).toInt()),
                  message.isEmpty() ? QStringLiteral("HTTP status %1").arg(status.toInt()) : message);
}

} // namespace

QUrl HttpServiceClient::urlFor(const QString& interface, const QString& method)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(ServiceEndpointSettings::address());
    url.setPort(ServiceEndpointSettings::port());
    url.setPath(QLatin1Char('/') + interface + QLatin1Char('/') + method);
    return url;
}

void HttpServiceClient::send(ServiceInterface* proxy, ServiceCallContext* ctx)
{
    QNetworkRequest request(urlFor(proxy->interfaceName(), ctx->methodName()));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QByteArray body = QJsonDocument(QJsonObject::fromVariantMap(ctx->arguments())).toJson(QJsonDocument::Compact);
    QNetworkReply* reply = threadNetworkManager()->post(request, body);

    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    auto timedOut = std::make_shared<bool>(false);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    // Once the request is handed over, the answer takes as long as the service needs.
    QObject::connect(reply, &QNetworkReply::uploadProgress, deadline, [deadline](qint64 sent, qint64 total) {
        if (total > 0 && sent >= total)
            deadline->stop();
    });
    deadline->start(proxy->timeout(ctx->methodName()));

    QPointer<ServiceInterface> guardedProxy(proxy);
    QPointer<ServiceCallContext> guardedCtx(ctx);
    const bool async = ctx->isAsyncRequest();
    auto finish = [reply, guardedProxy, guardedCtx, timedOut] {
        reply->deleteLater();
        if (!guardedCtx)
            return;
        takeAnswer(reply, guardedCtx, *timedOut);
        guardedCtx->setInUse(false);
        if (guardedProxy)
            guardedProxy->processResponse(guardedCtx);
    };

    if (async) {
        QObject::connect(reply, &QNetworkReply::finished, proxy, finish);
        return;
    }
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    finish();
}
