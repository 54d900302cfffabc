#pragma once

#include "common/Namespaces.h"
#include "produce/Placeholders.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

namespace pugi {
class xml_document;
}

namespace tess::ooxml {
class OoxmlPackage;
} // namespace tess::ooxml

namespace tess::produce {

// Fills a Word base document: opens a DOCX package, repairs placeholders split over runs in
// the main part, headers and footers, replaces text and writes a new package; entries that
// no replacement touched are written back with the bytes read.
// One instance per output file. Open and save failures throw DocumentError with the user's
// message ("无法打开 DOCX 文件: …", "无法保存 DOCX 文件: …"); ReplaceAllText throws it with
// "替换操作可能陷入循环，已超过最大迭代次数" when its safety limit is reached.
class TDocXProcessor {
public:
    TDocXProcessor();
    ~TDocXProcessor();
    TDocXProcessor(const TDocXProcessor&) = delete;
    TDocXProcessor& operator=(const TDocXProcessor&) = delete;

    // False (and nothing changes) when no file exists there or it holds no "word/document.xml".
    bool OpenDocX(const QString& FileName);
    // Opens a package already read (a production run reads each template once).
    bool OpenDocX(std::shared_ptr<const OoxmlPackage> Package, const QString& FileName);
    // False without a message when nothing is open, the target is empty, or it exists and
    // Overwrite is false. An empty FileName saves over the opened file.
    bool SaveDocX(const QString& FileName, bool Overwrite = true);
    void CloseDocX();
    bool IsOpen() const;

    // Text of the main part, CR LF, then headers and footers; trimmed.
    QString ReadAllText();
    // Relaxed test (letter case, escaping, white space) whether SearchText occurs.
    bool FindText(const QString& SearchText);
    // Replaces the first occurrence found; true when something changed.
    bool ReplaceText(const QString& SearchText, const QString& ReplaceText);
    // Replaces every occurrence in the main part, headers and footers; returns the number of
    // replacement steps (one step rewrites all occurrences within one text element).
    // Text put in by a replacement is never searched again.
    int ReplaceAllText(const QString& SearchText, const QString& ReplaceText);
    // Fills many search texts in one pass over the document; the result is the same as
    // ReplaceAllText for each pair in order. Returns the number of replacement steps.
    int ReplaceAll(const ReplacementList& Pairs);
    // The same with the kinds of the search texts: a placeholder of a picture field becomes the
    // picture (the value is its file; none, or one that cannot be read, leaves nothing), inline
    // where the placeholder stood, at its natural size within the text width or at the size its
    // format gives ("40x30mm", "4x3cm"). Other kinds are text. Empty kinds: ReplaceAll(Pairs).
    int ReplaceAll(const ReplacementList& Pairs, const PlaceholderKinds& Kinds);
    // Pictures placed so far (placeholders found, whether or not their file could be read).
    int TypedPlaceholders() const;

    // Text of the paragraph with that 0-based index among all paragraphs of the main part.
    QString ReadParagraph(int Index);
    int GetParagraphCount();

    // Field names of the placeholders in the main part, headers and footers (after run repair).
    QStringList PlaceholderNames();

    // Each part SaveDocX would write in place of the one read, as the finished tree it would
    // serialize (nothing when no replacement happened). Afterwards the processor only saves.
    void
    VisitChangedParts(const std::function<void(const std::string& entry, pugi::xml_document& tree)>& visit);

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace tess::produce
