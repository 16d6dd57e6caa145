#include "DataValue.h"

#include "DataValueManager.h"
#include "Logger.h"

#include <algorithm>

constexpr const char DataValue::kInvalid[];

DataValue::DataValue(const QString& name, bool flag, int number)
    : DataValue(name, QString(), flag, number)
{
}

DataValue::DataValue(const QString& name, const QString& signalName, bool flag, int number)
    : mName(name)
    , mSignalName(signalName)
    , mFlag(flag)
    , mNumber(number)
{
    setObjectName(name);
    DataValueManager::instance()->registerValue(this);
}

DataValue::~DataValue()
{
    DataValueManager::instance()->unregisterValue(this);
}

QString DataValue::toLogStringNoLock() const
{
    return mName + QLatin1Char('=') + (mValid ? toStringNoLock() : QString::fromLatin1(kInvalid));
}

void DataValue::setValue(const QVariant& value, bool byListener)
{
    EventLocker locker(*this);
    setValueNoLock(value, byListener);
}

void DataValue::setValueNoLock(const QVariant& value, bool byListener)
{
    const bool outer = mSetByListener;
    mSetByListener = byListener;
    doSetValueNoLock(value);
    mSetByListener = outer;
}

void DataValue::resetValue()
{
    EventLocker locker(*this);
    resetValueNoLock();
}

void DataValue::setInvalid()
{
    EventLocker locker(*this);
    setInvalidNoLock();
}

void DataValue::listenerTimedOut()
{
    EventLocker locker(*this);
    listenerTimedOutNoLock();
}

bool DataValue::isValid() const
{
    ConditionalLocker locker(*this);
    return mValid;
}

QString DataValue::toString() const
{
    ConditionalLocker locker(*this);
    return toStringNoLock();
}

QString DataValue::toLogString() const
{
    ConditionalLocker locker(*this);
    return toLogStringNoLock();
}

void DataValue::setInvalidNoLock()
{
    setupInvalidValueNoLock();
    mPendingValid = false;
    // An invalid value that is made invalid again has nothing left to announce.
    mPendingChange = mValid;
}

void DataValue::setPendingValidNoLock(bool valid)
{
    mPendingValid = valid;
    mPendingChange = true;
}

void DataValue::setValidAndPendingValidNoLock()
{
    mValid = true;
    mPendingValid = true;
}

void DataValue::revertPendingNoLock()
{
    mPendingChange = false;
    mPendingValid = mValid;
}

void DataValue::listenerTimedOutNoLock()
{
    // A latched value is the sender's last known state: an outage of its broadcasts says
    // nothing new about it, so it stays as it is (the voice must not change on its own).
    if (isLatched())
        return;
    setInvalidNoLock();
}

void DataValue::setBroadcastInfo(const QString& service, int periodMs, bool publishedHere, bool onChangeOnly)
{
    std::lock_guard<std::mutex> lock(mSettingsMutex);
    mBroadcastService = service;
    mBroadcastPeriod.store(periodMs, std::memory_order_relaxed);
    mBroadcastPublishedHere = publishedHere;
    mBroadcastOnChangeOnly = onChangeOnly;
}

QString DataValue::broadcastService() const
{
    std::lock_guard<std::mutex> lock(mSettingsMutex);
    return mBroadcastService;
}

void DataValue::setLatched(bool latched)
{
    mLatched.store(latched, std::memory_order_relaxed);
}

void DataValue::setProtected(bool isProtected)
{
    mProtected.store(isProtected, std::memory_order_relaxed);
}

void DataValue::setOneWayOnly(bool oneWayOnly)
{
    mOneWayOnly.store(oneWayOnly, std::memory_order_relaxed);
}

bool DataValue::commitNoLock()
{
    if (!mPendingChange)
        return false;
    commitPendingValueNoLock();
    mPriorValid = mValid;
    mValid = mPendingValid;
    mPendingChange = false;
    return true;
}

// ---------------------------------------------------------------------------------------

DataValue::LockerBase::LockerBase(const DataValue& value)
    : mValue(value)
{
    mValue.mMutex.lock();
}

DataValue::LockerBase::~LockerBase()
{
    release();
}

void DataValue::LockerBase::release()
{
    if (!mLocked)
        return;
    mLocked = false;
    mValue.mMutex.unlock();
}

DataValue::EventLocker::EventLocker(DataValue& value)
    : LockerBase(value)
{
    ++value.mWriteDepth;
}

DataValue::EventLocker::~EventLocker()
{
    DataValue& value = const_cast<DataValue&>(mValue);
    bool announce = false;
    if (--value.mWriteDepth == 0) {
        AtomicGroup* group = value.mGroup.load(std::memory_order_acquire);
        if (group && group->heldByCurrentThread())
            group->deferCommit(&value);
        else
            announce = value.commitNoLock();
    }
    release();
    if (announce)
        value.broadcastChange();
}

// ---------------------------------------------------------------------------------------

DataValue::AtomicGroup::AtomicGroup(const QList<DataValue*>& values, const QString& name)
    : mName(name)
{
    for (DataValue* value : values) {
        if (!value)
            continue;
        AtomicGroup* none = nullptr;
        if (!value->mGroup.compare_exchange_strong(none, this)) {
            Logger::logAssert("value->mGroup == nullptr",
                              QStringLiteral("Data value %1 is already in an atomic group").arg(value->name()),
                              __FILE__, __LINE__);
            continue;
        }
        mValues.append(value);
    }
}

DataValue::AtomicGroup::~AtomicGroup()
{
    for (DataValue* value : qAsConst(mValues))
        value->mGroup.store(nullptr, std::memory_order_release);
}

bool DataValue::AtomicGroup::heldByCurrentThread() const
{
    return mOwner.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void DataValue::AtomicGroup::lock()
{
    mMutex.lock();
    if (mDepth++ == 0)
        mOwner.store(std::this_thread::get_id(), std::memory_order_release);
}

void DataValue::AtomicGroup::deferCommit(DataValue* value)
{
    if (!mDeferred.contains(value))
        mDeferred.append(value);
}

void DataValue::AtomicGroup::unlock()
{
    if (!heldByCurrentThread()) {
        Logger::logAssert("heldByCurrentThread()",
                          QStringLiteral("Atomic group %1 unlocked by a thread that does not hold it").arg(mName),
                          __FILE__, __LINE__);
        return;
    }
    if (--mDepth > 0) {
        mMutex.unlock();
        return;
    }
    QVector<DataValue*> deferred;
    deferred.swap(mDeferred);
    mOwner.store(std::thread::id(), std::memory_order_release);

    // All values of the group change under their locks at once; lock in address order so
    // that two groups sharing no order cannot deadlock each other.
    QVector<DataValue*> ordered = deferred;
    std::sort(ordered.begin(), ordered.end());
    for (DataValue* value : qAsConst(ordered))
        value->mMutex.lock();
    QVector<DataValue*> changed;
    for (DataValue* value : qAsConst(deferred)) {
        if (value->commitNoLock())
            changed.append(value);
    }
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it)
        (*it)->mMutex.unlock();
    mMutex.unlock();

    for (DataValue* value : qAsConst(changed))
        value->broadcastChange();
}
