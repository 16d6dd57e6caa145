#include "VizoroRarozeImpl.h"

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

void VizoroRarozeImpl::sayText(const QString& text, ServiceCallContext*)
{
    VoiceEngine::instance()->sayText(text);
}
