#pragma once
#include <QString>
#include <stdexcept>

// Every failure of the catalogue engine: a file that cannot be read, a
// statement that names a missing table or column, bad SQL, no current row.
class DAOException : public std::runtime_error {
public:
    explicit DAOException(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};
