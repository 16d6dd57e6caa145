#include "VizoroRarozeImpl.h"

#include "ServiceCallContext.h"
#include "ServiceManagerRegistrar.h"
#include "VoiceEngine.h"

static ServiceManagerRegistrar regVizoroRarozeImpl(QStringLiteral("VizoroRaroze"), QStringLiteral("VizoroRaroze"),
                                                   &VizoroRarozeImpl::staticMetaObject, ServiceTypeImplementation,
                                                   QStringList() << QStringLiteral("VizoroRaroze"));

VizoroRarozeImpl::VizoroRarozeImpl()
    : VizoroRarozeImplBase(ServiceTypeImplementation)
{
}

VizoroRarozeImpl::~VizoroRarozeImpl() = default;

void VizoroRarozeImpl::sayText(const QString& text, ServiceCallContext* context)
{
    VoiceEngine* engine = VoiceEngine::instance();
    engine->sayText(text);
    // The answer stays 200 with an empty body; this header says whether it was heard.
    if (context)
        context->addResultHeader(SpeechOutcome::kHeader, engine->lastOutcome().headerValue());
}
