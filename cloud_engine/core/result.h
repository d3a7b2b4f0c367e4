#pragma once

#include <QString>

#include <utility>

namespace vev {

// The engines' answer to a page: success with a payload, or failure with a Turkish text.
template <typename T>
class Result {
public:
    static Result success(T value) { return Result(true, std::move(value), {}); }
    static Result failure(QString message) { return Result(false, T{}, std::move(message)); }

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const T& value() const& { return value_; }
    T&& value() && { return std::move(value_); }
    const QString& error() const { return error_; }

private:
    Result(bool ok, T value, QString error) : ok_(ok), value_(std::move(value)), error_(std::move(error)) {}

    bool ok_;
    T value_;
    QString error_;
};

// Actions answer with a Turkish message either way.
using MessageResult = Result<QString>;

}  // namespace vev
