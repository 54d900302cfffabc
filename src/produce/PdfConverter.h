#pragma once

#include "common/Namespaces.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace tess::produce {

// Converts written documents to PDF with LibreOffice in headless mode. A whole list is handed
// to one LibreOffice process (starting it costs seconds; only lists of more than a thousand
// documents need a second), which runs with a profile directory of its own, so an office
// program the clerk has open meanwhile neither blocks nor breaks the conversion. Each PDF is
// put beside its document; nothing here talks to the user.

// Outcome for one document.
struct PdfOutput {
    QString source;
    QString pdf; // the PDF's path; empty when none was made
    bool ok = false;
};

// Outcome of a conversion.
struct PdfConversion {
    bool started = false; // false: LibreOffice could not be started (error says why)
    QString error;        // why LibreOffice is missing or failed; empty when every file converted
    QList<PdfOutput> outputs;
    int failedCount() const;
};

// Progress while converting: documents converted so far and their number.
using PdfProgress = std::function<void(int done, int total)>;

// The PDF beside a document: its name with ".pdf" in place of the extension, or, when another
// file of the list has the same name before its extension, the whole name with ".pdf" added.
QString PdfPathFor(const QString& source, const QStringList& all);

// Converts every existing file of sources (a missing one is reported as not converted). A PDF
// left by an earlier conversion is replaced. The PDFs are named by PdfPathFor among the files
// of among, or of sources when among is empty (so that a file converted again later gets the
// name it got with the others).
PdfConversion ConvertToPdf(const QStringList& sources, const PdfProgress& progress = {},
                           const QStringList& among = {});

// The text shown when LibreOffice is not installed; names the packages to install.
QString LibreOfficeMissingText();

// The LibreOffice program the conversion starts: "soffice" looked up in PATH unless a test
// points it elsewhere.
QString PdfConverterProgram();
void SetPdfConverterProgram(const QString& program);

} // namespace tess::produce
