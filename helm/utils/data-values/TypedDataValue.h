#pragma once

#include "DataValue.h"
#include "Logger.h"

#include <QVariant>

// Instantiated in HelmUtils, whose other symbols are hidden: the typed layer stays visible.
#pragma GCC visibility push(default)

// The typed layer over DataValue: the four slots of one value type and the value
// operations of the base, for one holder policy. A holder gives
//   ValueType, kVariantType, emptyValue(), fromVariant(variant, &value) -> accepted,
//   toVariant(value), toText(value)
// and ValueType's operator== decides whether a write changes anything.
//
// The value class derived from it implements broadcastChange().
template <class Holder>
class TypedDataValue : public DataValue
{
public:
    using ValueType = typename Holder::ValueType;

    // Valid at once, with `defaultValue` in all four slots.
    TypedDataValue(const QString& name, bool flag, force_int number, const ValueType& defaultValue)
        : TypedDataValue(name, QString(), flag, number, defaultValue)
    {
    }
    // Invalid until first written; all four slots hold the holder's empty value.
    TypedDataValue(const QString& name, bool flag, force_int number)
        : TypedDataValue(name, QString(), flag, number)
    {
    }
    // A vehicle value, which also names the vehicle signal it mirrors.
    TypedDataValue(const QString& name, const QString& signalName, bool flag, force_int number,
                   const ValueType& defaultValue)
        : DataValue(name, signalName, flag, number.value)
        , mDefault(defaultValue)
        , mCurrent(defaultValue)
        , mPrior(defaultValue)
        , mPending(defaultValue)
    {
        setValidAndPendingValidNoLock();
    }
    TypedDataValue(const QString& name, const QString& signalName, bool flag, force_int number)
        : DataValue(name, signalName, flag, number.value)
        , mDefault(Holder::emptyValue())
        , mCurrent(mDefault)
        , mPrior(mDefault)
        , mPending(mDefault)
    {
    }

    // The current value (also while it is not valid: check isValid() when that matters).
    ValueType value() const
    {
        ConditionalLocker locker(*this);
        return mCurrent;
    }
    // The newest value written, committed or not.
    ValueType pendingValue() const
    {
        StateLocker locker(*this);
        return mPending;
    }
    ValueType priorValue() const
    {
        ConditionalLocker locker(*this);
        return mPrior;
    }
    const ValueType& defaultValue() const { return mDefault; }
    const ValueType& valueNoLock() const { return mCurrent; }
    const ValueType& pendingValueNoLock() const { return mPending; }

    using DataValue::setValue;
    using DataValue::setValueNoLock;

    void setValue(const ValueType& value)
    {
        EventLocker locker(*this);
        setValueNoLock(value);
    }

    // The write of a protected value outside its listener.
    void setProtectedValue(const ValueType& value)
    {
        EventLocker locker(*this);
        const bool outer = exchangeSetByListenerNoLock(true);
        setValueNoLock(value);
        exchangeSetByListenerNoLock(outer);
    }

    // The caller holds the EventLocker.
    void setValueNoLock(const ValueType& value)
    {
        checkProtectedNoLock();
        writeNoLock(value);
    }

    QVariant variant() const override
    {
        ConditionalLocker locker(*this);
        return variantNoLock();
    }
    QVariant priorVariant() const override
    {
        ConditionalLocker locker(*this);
        return priorVariantNoLock();
    }
    QVariant pendingVariant() const override
    {
        StateLocker locker(*this);
        return pendingVariantNoLock();
    }
    int variantType() const override { return Holder::kVariantType; }

    void doSetValueNoLock(const QVariant& value) override
    {
        ValueType converted = Holder::emptyValue();
        if (!value.isValid() || !Holder::fromVariant(value, &converted)) {
            setInvalidNoLock();
            return;
        }
        setValueNoLock(converted);
    }
    void commitPendingValueNoLock() override
    {
        mPrior = mCurrent;
        mCurrent = mPending;
    }
    void setupInvalidValueNoLock() override { mPending = mDefault; }
    void resetValueNoLock() override
    {
        checkProtectedNoLock();
        writeNoLock(mDefault);
    }
    QVariant variantNoLock() const override { return isValidNoLock() ? Holder::toVariant(mCurrent) : QVariant(); }
    QVariant pendingVariantNoLock() const override
    {
        return isPendingValidNoLock() ? Holder::toVariant(mPending) : QVariant();
    }
    QVariant priorVariantNoLock() const override
    {
        return isPriorValidNoLock() ? Holder::toVariant(mPrior) : QVariant();
    }
    QString toStringNoLock() const override { return Holder::toText(mCurrent); }

private:
    // Where reports place the protected check: the header programs include the typed layer
    // by (utils/DataValue), at the line monitoring knows, wherever this file lives.
    static constexpr int kProtectedCheckLine = 717;

    void checkProtectedNoLock() const
    {
        if (!setByListenerNoLock() && isProtected()) {
            Logger::logAssert("setByListenerNoLock() || !isProtected()",
                              QStringLiteral("Protected data value %1 not set with setProtectedValue").arg(name()),
                              "utils/DataValue", kProtectedCheckLine);
        }
    }

    void writeNoLock(const ValueType& value)
    {
        if (isValidNoLock() && value == mCurrent) {
            // Back at the current value: a change still pending is withdrawn.
            if (hasPendingChangeNoLock()) {
                mPending = value;
                revertPendingNoLock();
            }
            return;
        }
        mPending = value;
        setPendingValidNoLock(true);
    }

    const ValueType mDefault;
    ValueType mCurrent;
    ValueType mPrior;
    ValueType mPending;
};

#pragma GCC visibility pop
