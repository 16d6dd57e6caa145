#pragma once

#include "HelmServiceMgrExport.h"

#include "RequestStatistics.h"
#include "ServiceTypes.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

// The framework's record of one service call, on either side:
// - server side (kind ServiceContextServer): the framework fills in method, arguments and
//   request statistics, the service object writes result data or an error and calls
//   resultReady(), and the framework sends the answer;
// - client side: the caller (or the generated skeleton) fills in method and arguments with
//   initCall() and has ServiceInterface::execute() send it; the answer's data or error land
//   here before the skeleton's processResponse runs.
// A context belongs to the thread of the object that handles it; it is not thread-safe.
class HELM_SERVICEMGR_EXPORT ServiceCallContext : public QObject
{
    Q_OBJECT

public:
    using Completion = std::function<void(ServiceCallContext*)>;

    explicit ServiceCallContext(ServiceContext kind = ServiceContextLocal, QObject* parent = nullptr);
    ~ServiceCallContext() override;

    // Starts a call: forgets the previous call's arguments, result and error.
    // `reserved` is kept for the framework (see reservedFlag()).
    void initCall(const QString& service, const QString& method, bool async, bool reserved, void* userData);

    ServiceContext kind() const { return mKind; }
    const QString& serviceName() const { return mService; }
    const QString& methodName() const { return mMethod; }
    void setMethodName(const QString& method) { mMethod = method; }
    void* userData() const { return mUserData; }

    // Arguments by name.
    QVariantMap& arguments() { return mArguments; }
    const QVariantMap& arguments() const { return mArguments; }
    QVariant argument(const QString& name) const { return mArguments.value(name); }
    void setArgument(const QString& name, const QVariant& value) { mArguments.insert(name, value); }

    // Names of arguments the server object did not use; the HTTP transport reports them to
    // the caller.
    void setIgnoredArgs(QStringList& names)
    {
        mIgnoredArgs = names;
        mIgnoredArgsSet = true;
    }
    const QStringList& ignoredArgs() const { return mIgnoredArgs; }
    bool ignoredArgsSet() const { return mIgnoredArgsSet; }

    // The answer.
    const QByteArray& resultData() const { return mResultData; }
    void setResultData(const QByteArray& data) { mResultData = data; }
    const QString& resultContentType() const { return mResultContentType; }
    void setResultContentType(const QString& type) { mResultContentType = type; }

    // Extra header fields of the answer, in the order added (e.g. what became of a request
    // that still succeeded). Names and values must be valid HTTP field text.
    void addResultHeader(const QByteArray& name, const QByteArray& value) { mResultHeaders.append({name, value}); }
    QList<QPair<QByteArray, QByteArray>> resultHeaders() const { return mResultHeaders; }

    void setError(SvcError error) { mError = error; }
    void setError(SvcError error, const QString& message)
    {
        mError = error;
        mErrorMessage = message;
    }
    SvcError error() const { return mError; }
    bool hasError() const { return mError != SvcNoError; }
    const QString& errorMessage() const { return mErrorMessage; }

    bool isAsyncRequest() const { return mAsync; }
    // From initCall() (or the framework's delivery) until the answer is complete.
    bool isInUse() const { return mInUse; }
    void setInUse(bool inUse) { mInUse = inUse; }

    // Set by a handler that will call resultReady() itself later.
    void setDeferredResponse(bool deferred) { mDeferred = deferred; }
    bool isDeferredResponse() const { return mDeferred; }

    // The flag a caller may set with the last argument of an asynchronous call; the
    // framework passes it through without interpreting it.
    void setReservedFlag(bool set) { mReservedFlag = set; }
    bool reservedFlag() const { return mReservedFlag; }

    // Filled in by the framework before a server object's ServiceStatus runs.
    const RequestStatisticsSnapshot& requestStatistics() const { return mStatistics; }
    void setRequestStatistics(const RequestStatisticsSnapshot& statistics) { mStatistics = statistics; }

    // The answer is complete (data or error). Each call is completed once; a second
    // resultReady() is reported and ignored.
    void resultReady();
    bool isComplete() const { return mComplete; }

    // Framework: run `completion` (on this context's thread) when resultReady() is called.
    void setCompletion(Completion completion) { mCompletion = std::move(completion); }

signals:
    void ready(ServiceCallContext* ctx);

private:
    ServiceContext mKind;
    QString mService;
    QString mMethod;
    void* mUserData = nullptr;
    QVariantMap mArguments;
    QStringList mIgnoredArgs;
    bool mIgnoredArgsSet = false;
    QByteArray mResultData;
    QString mResultContentType;
    QList<QPair<QByteArray, QByteArray>> mResultHeaders;
    SvcError mError = SvcNoError;
    QString mErrorMessage;
    bool mAsync = false;
    bool mInUse = false;
    bool mDeferred = false;
    bool mReservedFlag = false;
    bool mComplete = false;
    RequestStatisticsSnapshot mStatistics;
    Completion mCompletion;
};
