// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstdint>

/**
 * A profile file addressed by its path. Holds nothing but the name: every read and every
 * write goes to the file. A write reaches the disk whole or not at all.
 */
class TIniFile
{
public:
    explicit TIniFile(const QString &fileName) : m_fileName(fileName) {}

    QString FileName() const { return m_fileName; }

    /** The value, cut at 2047 characters, or fallback; never creates or changes the file. */
    QString ReadString(const QString &section, const QString &key, const QString &fallback) const;
    /** The value read by the integer rule, after "0x" is taken for "$"; fallback when it does not convert. */
    int32_t ReadInteger(const QString &section, const QString &key, int32_t fallback) const;
    /** One profile write; raises Exception "<path> に書き込めません" when it fails. */
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int32_t value);
    /** Each write is already on disk; nothing is left to commit. */
    void UpdateFile() {}

private:
    [[noreturn]] void failWrite() const;

    QString m_fileName;
};

/**
 * The integer rule: leading spaces, then a decimal number with an optional sign, or a
 * hexadecimal one after "$", "x", "X", "0x" or "0X" read as 32-bit two's complement;
 * the digits must run to the end.
 */
bool tryStrToInt(const QString &text, int32_t &value);
