// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayList>

/**
 * The profile (INI) format on raw bytes. Every line that is not written to keeps its bytes,
 * its line end and its place; what the writer adds ends in CR LF.
 */
namespace profile {

/** Longest value a read gives back, as the 2048-byte buffer of the original reader. */
constexpr qsizetype MaxValueLength = 2047;

/** The lines of a file, each with its own line end ("\r\n", "\n" or none for the last). */
QByteArrayList splitLines(const QByteArray &content);

/** The value of key in section, or fallback when either is missing. */
QByteArray readValue(const QByteArray &content, const QByteArray &section, const QByteArray &key,
                     const QByteArray &fallback);

/**
 * Sets key in section to value: replaces the key's line in place, or adds the key at the end of
 * its section, or adds the section at the end of the file. Names match without regard to case.
 */
QByteArray writeValue(const QByteArray &content, const QByteArray &section, const QByteArray &key,
                      const QByteArray &value);

} // namespace profile
