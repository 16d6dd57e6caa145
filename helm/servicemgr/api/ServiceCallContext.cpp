#include "ServiceCallContext.h"

#include "Logger.h"

ServiceCallContext::ServiceCallContext(ServiceContext kind, QObject* parent)
    : QObject(parent)
    , mKind(kind)
{
}

ServiceCallContext::~ServiceCallContext() = default;

void ServiceCallContext::initCall(const QString& service, const QString& method, bool async, bool reserved,
                                  void* userData)
{
    mService = service;
    mMethod = method;
    mAsync = async;
    mReservedFlag = reserved;
    mUserData = userData;
    mArguments.clear();
    mIgnoredArgs.clear();
    mIgnoredArgsSet = false;
    mResultHeaders.clear();
    mResultData.clear();
    mResultContentType.clear();
    mResultHeaders.clear();
    mError = SvcNoError;
    mErrorMessage.clear();
    mDeferred = false;
    mComplete = false;
    mInUse = true;
}

void ServiceCallContext::resultReady()
{
    if (mComplete) {
        Logger::logAssert("!mComplete", QStringLiteral("resultReady() called twice for %1").arg(mMethod), __FILE__,
                          __LINE__);
        return;
    }
    mComplete = true;
    mInUse = false;
    if (mCompletion) {
        // The completion may delete this context later; take it out first.
        Completion completion = std::move(mCompletion);
        mCompletion = nullptr;
        completion(this);
    }
    emit ready(this);
}
