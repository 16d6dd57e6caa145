#pragma once

#include "HelmUtilsExport.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>

#include <atomic>
#include <mutex>
#include <thread>

// Carries the integer construction argument of a data value so that it cannot be taken
// for the bool that precedes it.
struct HELM_UTILS_EXPORT force_int
{
    explicit constexpr force_int(int v)
        : value(v)
    {
    }
    int value;
};

// A named value shared between the vehicle's services: the untyped base of every data
// value. The object name is the data value's name.
//
// Four slots live in the typed subclass (default, current, prior, pending); the base keeps
// the state flags and the locks. A write happens under an EventLocker and becomes the
// pending value; when the outermost EventLocker is released the pending change is
// committed (prior <- current <- pending) and broadcastChange() runs on the writing
// thread, after the lock is free. While the data value's AtomicGroup is locked by the
// writing thread the commit waits for the group's unlock().
//
// Every public method is safe from any thread; the ...NoLock methods expect the caller to
// hold one of the lockers.
class HELM_UTILS_EXPORT DataValue : public QObject
{
    Q_OBJECT

public:
    class LockerBase;
    class ConditionalLocker;
    class StateLocker;
    class EventLocker;
    class AtomicGroup;

    // The text of a value that is not valid.
    static constexpr const char kInvalid[] = "<invalid>";

    DataValue(const QString& name, bool flag, int number);
    // A vehicle value also names the vehicle signal it mirrors.
    DataValue(const QString& name, const QString& signalName, bool flag, int number);
    ~DataValue() override;

    DataValue(const DataValue&) = delete;
    DataValue& operator=(const DataValue&) = delete;

    virtual QVariant variant() const = 0;
    virtual QVariant priorVariant() const = 0;
    virtual QVariant pendingVariant() const = 0;
    virtual int variantType() const = 0;
    virtual void broadcastChange() = 0;
    virtual void doSetValueNoLock(const QVariant& value) = 0;
    virtual void commitPendingValueNoLock() = 0;
    virtual void setupInvalidValueNoLock() = 0;
    virtual void resetValueNoLock() = 0;
    virtual QVariant variantNoLock() const = 0;
    virtual QVariant pendingVariantNoLock() const = 0;
    virtual QVariant priorVariantNoLock() const = 0;
    virtual QString toStringNoLock() const = 0;
    // "<name>=<text>", with kInvalid as the text of a value that is not valid.
    virtual QString toLogStringNoLock() const;

    const QString& name() const { return mName; }
    const QString& signalName() const { return mSignalName; }
    bool constructionFlag() const { return mFlag; }
    int constructionNumber() const { return mNumber; }

    // Writes through doSetValueNoLock under the EventLocker; `byListener` marks the write as
    // one of the value's data listener (allowed on a protected value).
    void setValue(const QVariant& value, bool byListener = false);
    void setValueNoLock(const QVariant& value, bool byListener);
    // Writes the default value.
    void resetValue();
    // Makes the value invalid (the pending slot takes the default).
    void setInvalid();
    // The value's listener has stopped hearing its broadcasts: a latched value keeps its
    // value and validity, any other value becomes invalid.
    void listenerTimedOut();

    bool isValid() const;
    QString toString() const;
    QString toLogString() const;

    // State operations; the caller holds a locker.
    void setInvalidNoLock();
    void setPendingValidNoLock(bool valid);
    void setValidAndPendingValidNoLock();
    void revertPendingNoLock();
    void listenerTimedOutNoLock();
    bool setByListenerNoLock() const { return mSetByListener; }
    bool isValidNoLock() const { return mValid; }
    bool isPriorValidNoLock() const { return mPriorValid; }
    bool isPendingValidNoLock() const { return mPendingValid; }
    bool hasPendingChangeNoLock() const { return mPendingChange; }

    // Settings made once by the value's listener or publisher. A latched value survives a
    // listener time-out (listenerTimedOut()).
    void setBroadcastInfo(const QString& service, int periodMs, bool publishedHere, bool onChangeOnly);
    void setLatched(bool latched);
    void setProtected(bool isProtected);
    void setOneWayOnly(bool oneWayOnly);
    bool isProtected() const { return mProtected.load(std::memory_order_relaxed); }
    bool isLatched() const { return mLatched.load(std::memory_order_relaxed); }
    bool isOneWayOnly() const { return mOneWayOnly.load(std::memory_order_relaxed); }
    QString broadcastService() const;
    int broadcastPeriod() const { return mBroadcastPeriod.load(std::memory_order_relaxed); }

signals:
    void valueChanged(DataValue* value);

protected:
    // Marks the write in progress as the listener's (or not); returns the previous mark.
    bool exchangeSetByListenerNoLock(bool byListener)
    {
        const bool previous = mSetByListener;
        mSetByListener = byListener;
        return previous;
    }

private:
    friend class DataValueManager;

    // Commits a pending change; true when there was one to announce.
    bool commitNoLock();

    const QString mName;
    const QString mSignalName;
    const bool mFlag;
    const int mNumber;

    mutable std::recursive_mutex mMutex;
    int mWriteDepth = 0;
    bool mValid = false;
    bool mPriorValid = false;
    bool mPendingValid = false;
    bool mPendingChange = false;
    bool mSetByListener = false;

    std::atomic<AtomicGroup*> mGroup{nullptr};
    std::atomic<bool> mProtected{false};
    std::atomic<bool> mLatched{false};
    std::atomic<bool> mOneWayOnly{false};
    std::atomic<int> mBroadcastPeriod{0};
    mutable std::mutex mSettingsMutex;
    QString mBroadcastService;
    bool mBroadcastPublishedHere = false;
    bool mBroadcastOnChangeOnly = false;
};

// A scoped lock over one data value.
class HELM_UTILS_EXPORT DataValue::LockerBase
{
public:
    ~LockerBase();
    LockerBase(const LockerBase&) = delete;
    LockerBase& operator=(const LockerBase&) = delete;

protected:
    explicit LockerBase(const DataValue& value);
    void release();

    const DataValue& mValue;
    bool mLocked = true;
};

// Held while the current value and the flags are read.
class HELM_UTILS_EXPORT DataValue::ConditionalLocker : public DataValue::LockerBase
{
public:
    explicit ConditionalLocker(const DataValue& value)
        : LockerBase(value)
    {
    }
};

// Held while the pending value is read.
class HELM_UTILS_EXPORT DataValue::StateLocker : public DataValue::LockerBase
{
public:
    explicit StateLocker(const DataValue& value)
        : LockerBase(value)
    {
    }
};

// Held while the value is written. Releasing the outermost one commits the pending change
// and announces it after the lock is free.
class HELM_UTILS_EXPORT DataValue::EventLocker : public DataValue::LockerBase
{
public:
    explicit EventLocker(DataValue& value);
    ~EventLocker();
};

// Values written together: while the group is locked, commits of its values made by the
// locking thread wait, and unlock() commits them all under the values' locks at once, so
// a reader never sees part of the group changed. Any thread may lock the group; the lock
// is recursive.
class HELM_UTILS_EXPORT DataValue::AtomicGroup
{
public:
    AtomicGroup(const QList<DataValue*>& values, const QString& name);
    ~AtomicGroup();
    AtomicGroup(const AtomicGroup&) = delete;
    AtomicGroup& operator=(const AtomicGroup&) = delete;

    void lock();
    void unlock();
    const QString& name() const { return mName; }
    const QList<DataValue*>& values() const { return mValues; }

private:
    friend class DataValue::EventLocker;

    bool heldByCurrentThread() const;
    // Called by the locking thread with `value`'s lock held.
    void deferCommit(DataValue* value);

    QString mName;
    QList<DataValue*> mValues;
    std::recursive_mutex mMutex;
    std::atomic<std::thread::id> mOwner{};
    int mDepth = 0;
    QVector<DataValue*> mDeferred;
};
