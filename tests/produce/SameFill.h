#pragma once

// Filling one template both ways, with the processor and compiled, and comparing the results
// byte for byte; shared by the tests of the compiled path.

#include "common/Namespaces.h"
#include "produce/DetailFill.h"
#include "produce/Placeholders.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <string>
#include <vector>

using namespace tess::all;

// Records that reach every rule of writing values: escaping, line breaks and tabs, spaces at
// the edges, characters XML cannot carry, values that look like placeholders. Three values a
// row; the first row is plain text.
std::vector<QStringList> AwkwardValueRows();

// The awkward rows spread over the given fields, field i taking column (i + shift) % 3, once for
// every shift, so that each field meets every value.
std::vector<QStringList> AwkwardRowsFor(const QStringList& names);

// A package file's entries, name -> inflated bytes.
using FilledEntries = std::map<std::string, QByteArray>;

struct SameFillResult {
    bool compiled = false;              // the compiled path took the template (for the last record)
    std::vector<FilledEntries> outputs; // the processor's output per record
};

// Fills the template at path (".docx" or ".xlsx") with each row, once with the processor and
// once compiled, and expects every entry of the two outputs to be the same bytes. details, when
// given, holds each row's detail lines.
SameFillResult ExpectSameFill(const QString& path, const QStringList& names,
                              const std::vector<QStringList>& rows, const PlaceholderKinds& kinds = {},
                              const std::vector<DetailFills>& details = {});
