/*
 * Builds and converts tagged column values. Each factory sets the type tag and one payload field,
 * and every conversion switches on that tag, giving 0, "" or an empty array where a type has no
 * mapping. Dates are Jet day counts turned into QDateTime by JetDaysToDateTime, which toText and
 * toVariant share. Comparison and VariantSum treat the numeric types as one group, and a NULL on
 * either side makes equality false and a sum NULL.
 */
#include "dao/DAOValue.h"

#include <QDateTime>
#include <climits>
#include <cmath>

DAOValue DAOValue::fromInteger(qint64 n) {
    DAOValue v;
    v.type_ = Type::Integer;
    v.i_ = n;
    return v;
}

DAOValue DAOValue::fromDouble(double d) {
    DAOValue v;
    v.type_ = Type::Double;
    v.d_ = d;
    return v;
}

DAOValue DAOValue::fromDate(double days) {
    DAOValue v;
    v.type_ = Type::Date;
    v.d_ = days;
    return v;
}

DAOValue DAOValue::fromText(const QString& s) {
    DAOValue v;
    v.type_ = Type::Text;
    v.s_ = s;
    return v;
}

DAOValue DAOValue::fromBytes(const QByteArray& b) {
    DAOValue v;
    v.type_ = Type::Bytes;
    v.b_ = b;
    return v;
}

QDateTime JetDaysToDateTime(double days) {
    // The whole days move the date from 1899-12-30 and the absolute fraction adds time forward.
    // For example, -1.25 gives trunc -1, so 1899-12-29, plus 0.25 of a day, so 06:00.
    const double whole = std::trunc(days);
    const qint64 ms = qRound64(std::fabs(days - whole) * 86400000.0);
    const QDateTime midnight(QDate(1899, 12, 30).addDays(qint64(whole)), QTime(0, 0));
    return midnight.addMSecs(ms);
}

QString DAOValue::toText() const {
    switch (type_) {
    case Type::Null: return {};
    case Type::Integer: return QString::number(i_);
    case Type::Double: return QString::number(d_, 'g', 15);
    case Type::Date: return JetDaysToDateTime(d_).toString(Qt::ISODate);
    case Type::Text: return s_;
    case Type::Bytes: return QString::fromUtf8(b_);
    }
    return {};
}

qint64 DAOValue::toInt64() const {
    switch (type_) {
    case Type::Integer: return i_;
    case Type::Double:
    // Non-finite doubles give 0 instead of being passed to qRound64.
    case Type::Date: return std::isfinite(d_) ? qRound64(d_) : 0;
    case Type::Text: {
        bool ok = false;
        const QString t = s_.trimmed();
        // Text tries an integer first, then a number rounded (" 2.5 " gives 3), then "true" as -1
        // to match yes/no columns; anything else is 0.
        qint64 n = t.toLongLong(&ok);
        if (ok) return n;
        double d = t.toDouble(&ok);
        if (ok && std::isfinite(d)) return qRound64(d);
        if (t.compare("true", Qt::CaseInsensitive) == 0) return -1;
        return 0;
    }
    default: return 0;
    }
}

int DAOValue::toInt() const { return int(toInt64()); }

double DAOValue::toDouble() const {
    switch (type_) {
    case Type::Integer: return double(i_);
    case Type::Double:
    case Type::Date: return d_;
    case Type::Text: {
        bool ok = false;
        double d = s_.trimmed().toDouble(&ok);
        return ok ? d : 0;
    }
    default: return 0;
    }
}

bool DAOValue::toBool() const {
    if (type_ == Type::Text && s_.trimmed().compare("true", Qt::CaseInsensitive) == 0) return true;
    return toDouble() != 0;
}

QByteArray DAOValue::toBytes() const {
    switch (type_) {
    case Type::Bytes: return b_;
    case Type::Null: return {};
    default: return toText().toUtf8();
    }
}

qint64 DAOValue::size() const { return isNull() ? 0 : toBytes().size(); }

QVariant DAOValue::toVariant() const {
    switch (type_) {
    case Type::Null: return {};
    case Type::Integer:
        // Values within int range become an int QVariant, others stay qint64.
        if (i_ >= INT_MIN && i_ <= INT_MAX) return QVariant(int(i_));
        return QVariant(i_);
    case Type::Double: return QVariant(d_);
    case Type::Date: return QVariant(JetDaysToDateTime(d_));
    case Type::Text: return QVariant(s_);
    case Type::Bytes: return QVariant(b_);
    }
    return {};
}

namespace {
bool numeric(DAOValue::Type t) {
    return t == DAOValue::Type::Integer || t == DAOValue::Type::Double || t == DAOValue::Type::Date;
}
}  // namespace

bool DAOValue::operator==(const DAOValue& o) const {
    if (isNull() || o.isNull()) return false;
    if (numeric(type_) && numeric(o.type_)) {
        // Two integers compare exactly; any other numeric pair compares as doubles, so Integer 3
        // equals Double 3.0 and a date equals its day count.
        if (type_ == Type::Integer && o.type_ == Type::Integer) return i_ == o.i_;
        return toDouble() == o.toDouble();
    }
    // Text against bytes compares the text's UTF-8 bytes.
    if (type_ == Type::Bytes || o.type_ == Type::Bytes) return toBytes() == o.toBytes();
    return toText() == o.toText();
}

bool DAOValue::operator==(bool b) const {
    if (isNull()) return false;
    if (type_ == Type::Text) return toBool() == b;
    // A non-text value equals true only at -1, so Integer 1 == true is false, while text goes
    // through toBool.
    return b ? toDouble() == -1 : toDouble() == 0;
}

DAOValue VariantSum(const DAOValue& a, const DAOValue& b) {
    if (a.isNull() || b.isNull()) return {};
    // Text or bytes on either side joins as text: Integer 2 plus text "3" gives "23".
    if (a.type() == DAOValue::Type::Text || b.type() == DAOValue::Type::Text ||
        a.type() == DAOValue::Type::Bytes || b.type() == DAOValue::Type::Bytes)
        return DAOValue::fromText(a.toText() + b.toText());
    if (a.type() == DAOValue::Type::Integer && b.type() == DAOValue::Type::Integer)
        return DAOValue::fromInteger(a.toInt64() + b.toInt64());
    // Any double or date makes a Double, so a date plus 1 loses its Date type.
    return DAOValue::fromDouble(a.toDouble() + b.toDouble());
}
