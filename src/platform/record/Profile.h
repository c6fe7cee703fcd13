// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <optional>

/**
 * The profile (INI) format, on 8-bit text or on UTF-16 text. Every line that is not written to
 * keeps its characters, its line end and its place; a line the writer adds ends as the text's
 * first line does (CR LF, LF or a lone CR), in CR LF where no line ends yet. A line ends at CR LF,
 * LF or a lone CR. Each call reads the text once, in place, so its time and memory
 * grow with the text's length and not with its count of lines.
 */
namespace profile {

/** Longest value a read gives back, as the 2048-byte buffer of the original reader. */
constexpr qsizetype MaxValueLength = 2047;

/** The lines of a text, each with its own line end ("\r\n", "\n", "\r" or none for the last). */
QByteArrayList splitLines(const QByteArray &content);

/**
 * The value of key in section, or nothing when either is missing. As Windows' profile read
 * gives it: without the blanks around it (spaces, tabs, vertical tabs; NULs too), then without
 * one pair of matching quotation marks around it, cut at MaxValueLength.
 */
std::optional<QByteArray> readValue(QByteArrayView content, QByteArrayView section, QByteArrayView key);
std::optional<QString> readValue(QStringView content, QStringView section, QStringView key);

/**
 * Sets key in section to value: replaces the key's line in place, or adds the key at the end of
 * its section, or adds the section at the end of the text. Names match without regard to case.
 */
QByteArray writeValue(QByteArrayView content, QByteArrayView section, QByteArrayView key,
                      QByteArrayView value);
QString writeValue(QStringView content, QStringView section, QStringView key, QStringView value);

} // namespace profile
