#pragma once

#include <QString>

#include <exception>

namespace corvel::data {

// The failure of the workspace database owner and of the services that work on the workspace
// files beside it: one snake_case code that callers compare. Raised through the owner's futures.
class DatabaseOwnerFailure : public std::exception {
public:
    explicit DatabaseOwnerFailure(QString code);

    const QString& code() const noexcept { return code_; }
    // "DatabaseOwnerFailure(<code>)".
    QString toString() const;
    const char* what() const noexcept override { return text_.constData(); }

private:
    QString code_;
    QByteArray text_;
};

}  // namespace corvel::data
