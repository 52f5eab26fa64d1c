#pragma once
// The value of one column of one row, as the catalogue code reads it: NULL,
// a whole number (yes/no as -1 and 0), a floating-point number, a date,
// text or bytes. Conversions are lenient: NULL gives "", 0 and false.

#include <QByteArray>
#include <QString>
#include <QVariant>

class DAOValue {
public:
    enum class Type { Null, Integer, Double, Date, Text, Bytes };

    DAOValue() = default;
    static DAOValue fromInteger(qint64 n);
    static DAOValue fromDouble(double d);
    static DAOValue fromDate(double daysSince18991230);
    static DAOValue fromText(const QString& s);
    static DAOValue fromBytes(const QByteArray& b);

    Type type() const { return type_; }
    bool isNull() const { return type_ == Type::Null; }

    QString toText() const;
    qint64 toInt64() const;
    int toInt() const;
    double toDouble() const;
    bool toBool() const;
    QByteArray toBytes() const;
    QVariant toVariant() const;  // NULL gives a null QVariant; a date gives a QDateTime

    // Byte size of a long value (text counts its UTF-8 bytes).
    qint64 size() const;

    // Equality as the catalogue code compares values: numbers by value
    // (so a yes/no value equals true when it is -1), texts exactly; NULL
    // equals nothing.
    bool operator==(const DAOValue& other) const;
    bool operator==(bool b) const;
    bool operator==(qint64 n) const { return *this == fromInteger(n); }
    bool operator==(int n) const { return *this == fromInteger(n); }

private:
    Type type_ = Type::Null;
    qint64 i_ = 0;
    double d_ = 0;
    QString s_;
    QByteArray b_;
};

// A variant sum: NULL when either side is NULL; text joined when either side
// is text; otherwise the numbers added.
DAOValue VariantSum(const DAOValue& a, const DAOValue& b);
inline DAOValue operator+(const DAOValue& a, const DAOValue& b) { return VariantSum(a, b); }

// Days since 1899-12-30 as Jet counts them (before that day the whole days
// count back while the fraction still counts the time forward).
QDateTime JetDaysToDateTime(double days);
