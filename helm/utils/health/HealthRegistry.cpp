#include "HealthRegistry.h"

#include <QJsonArray>

#include <chrono>
#include <utility>

namespace {

// Started when the library is loaded, i.e. with the process.
const auto sStarted = std::chrono::steady_clock::now();

} // namespace

HealthRegistry* HealthRegistry::instance()
{
    static HealthRegistry registry;
    return &registry;
}

qint64 HealthRegistry::uptimeMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now() - sStarted).count();
}

template <typename T>
void HealthRegistry::store(std::map<QString, T>& entries, const QString& key, T entry)
{
    std::lock_guard<std::mutex> lock(mMutex);
    entries[key] = std::move(entry);
}

template <typename T>
void HealthRegistry::forget(std::map<QString, T>& entries, const QString& key)
{
    std::lock_guard<std::mutex> lock(mMutex);
    entries.erase(key);
}

void HealthRegistry::set(const QString& name, const QJsonValue& value)
{
    store(mFields, name, value);
}

void HealthRegistry::setSource(const QString& name, Source source)
{
    store(mSources, name, std::move(source));
}

void HealthRegistry::removeSource(const QString& name)
{
    forget(mSources, name);
}

void HealthRegistry::raise(const QString& problem, bool raised)
{
    store(mProblems, problem, raised);
}

void HealthRegistry::setCheck(const QString& problem, Check check)
{
    store(mChecks, problem, std::move(check));
}

void HealthRegistry::removeCheck(const QString& problem)
{
    forget(mChecks, problem);
}

QJsonValue HealthRegistry::value(const QString& name) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mFields.find(name);
    return found == mFields.end() ? QJsonValue() : found->second;
}

void HealthRegistry::insert(QJsonObject& root, const QString& name, const QJsonValue& value)
{
    const int slash = name.indexOf(QLatin1Char('/'));
    if (slash < 0) {
        root.insert(name, value);
        return;
    }
    const QString head = name.left(slash);
    QJsonObject child = root.value(head).toObject();
    insert(child, name.mid(slash + 1), value);
    root.insert(head, child);
}

template <typename T>
std::map<QString, T> HealthRegistry::current(const std::map<QString, T>& values,
                                             const std::map<QString, std::function<T()>>& functions) const
{
    std::map<QString, T> result;
    std::map<QString, std::function<T()>> calls;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        result = values;
        calls = functions;
    }
    // The functions run outside the lock: they read other objects' state.
    for (const auto& [name, call] : calls)
        result[name] = call();
    return result;
}

QStringList HealthRegistry::problems() const
{
    QStringList raised;
    for (const auto& [problem, isRaised] : current(mProblems, mChecks)) {
        if (isRaised)
            raised.append(problem);
    }
    return raised;
}

QJsonObject HealthRegistry::report() const
{
    const std::map<QString, QJsonValue> fields = current(mFields, mSources);
    QJsonObject root;
    for (const auto& [name, value] : fields)
        insert(root, name, value);
    const QStringList raised = problems();
    root.insert(QStringLiteral("status"), raised.isEmpty() ? QStringLiteral("ok") : QStringLiteral("degraded"));
    root.insert(QStringLiteral("problems"), QJsonArray::fromStringList(raised));
    root.insert(QStringLiteral("uptime_s"), double(uptimeMs() / 1000));
    return root;
}

void HealthRegistry::setChangeListener(std::function<void()> listener)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mChangeListener = std::move(listener);
}

void HealthRegistry::stateChanged() const
{
    std::function<void()> listener;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        listener = mChangeListener;
    }
    // Outside the lock: the listener reads the problems, which takes it again.
    if (listener)
        listener();
}

void HealthRegistry::clear()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mFields.clear();
    mSources.clear();
    mProblems.clear();
    mChecks.clear();
}
