// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <exception>
#include <string>

/** The game's general exception: carries the message shown in the error box. */
class Exception : public std::exception
{
public:
    explicit Exception(const QString &message) : m_message(message), m_utf8(message.toStdString()) {}
    QString Message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

/** Raised where game arithmetic leaves the 32-bit signed range. */
class EIntOverflow : public Exception
{
public:
    EIntOverflow() : Exception(QStringLiteral("Integer overflow")) {}
};

/** Raised for an index or a conversion outside its range. */
class ERangeError : public Exception
{
public:
    ERangeError() : Exception(QStringLiteral("Range check error")) {}
};

// Arithmetic that traps instead of wrapping.
template <typename T>
T checkedAdd(T a, T b)
{
    T r;
    if (__builtin_add_overflow(a, b, &r))
        throw EIntOverflow();
    return r;
}

template <typename T>
T checkedSub(T a, T b)
{
    T r;
    if (__builtin_sub_overflow(a, b, &r))
        throw EIntOverflow();
    return r;
}

template <typename T>
T checkedMul(T a, T b)
{
    T r;
    if (__builtin_mul_overflow(a, b, &r))
        throw EIntOverflow();
    return r;
}

template <typename T>
T checkedNeg(T a)
{
    return checkedSub(T(0), a);
}

/** Narrows a 64-bit value to 32 bits, or raises the range error. */
inline int32_t checkedNarrow(int64_t v)
{
    if (v < INT32_MIN || v > INT32_MAX)
        throw ERangeError();
    return int32_t(v);
}

/** A fixed array whose index is checked on every access. */
template <typename T, std::size_t N>
class CheckedArray
{
public:
    constexpr CheckedArray() = default;
    constexpr CheckedArray(std::initializer_list<T> values)
    {
        std::size_t i = 0;
        for (const T &v : values)
            m_items.at(i++) = v;
    }

    T &operator[](int64_t i) { return m_items[checkIndex(i)]; }
    const T &operator[](int64_t i) const { return m_items[checkIndex(i)]; }
    static constexpr std::size_t size() { return N; }
    bool operator==(const CheckedArray &) const = default;

private:
    static std::size_t checkIndex(int64_t i)
    {
        if (i < 0 || i >= int64_t(N))
            throw ERangeError();
        return std::size_t(i);
    }

    std::array<T, N> m_items{};
};
