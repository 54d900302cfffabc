#pragma once

#include "common/Namespaces.h"
#include "produce/Placeholders.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pugi {
class xml_document;
struct xml_node_struct;
} // namespace pugi

namespace tess::ooxml {
class OoxmlPackage;
} // namespace tess::ooxml

namespace tess::produce {

// Fills an Excel base document: replaces text in shared strings, inline strings and literal
// cell values that are not numbers; numbers, styles and formulas are left alone. Entries that
// no replacement touched are written back with the bytes read. One instance per output file.
// Open and save failures throw DocumentError ("无法打开 XLSX 文件: …", "无法保存 XLSX 文件: …").
class TXLSXProcessor {
public:
    TXLSXProcessor();
    ~TXLSXProcessor();
    TXLSXProcessor(const TXLSXProcessor&) = delete;
    TXLSXProcessor& operator=(const TXLSXProcessor&) = delete;

    // False (and nothing changes) when no file exists there.
    bool OpenXLSX(const QString& FileName);
    bool OpenXLSX(std::shared_ptr<const OoxmlPackage> Package, const QString& FileName);
    bool SaveXLSX(const QString& FileName, bool Overwrite = true);
    void CloseXLSX();
    bool IsOpen() const;

    // Sheets "xl/worksheets/sheet1.xml" … numbered without gaps from 1.
    int GetSheetCount();
    QString ReadSheetText(int SheetIndex);
    QString ReadAllText();
    bool FindText(const QString& SearchText);
    bool FindText(const QString& SearchText, QList<int>& FoundSheets);
    bool ReplaceText(const QString& SearchText, const QString& ReplaceText);
    // Every occurrence in shared strings and sheets; returns the number of replacement steps.
    // Text put in by a replacement is never searched again.
    int ReplaceAllText(const QString& SearchText, const QString& ReplaceText);
    // Many search texts in one pass; same result as ReplaceAllText for each pair in order.
    int ReplaceAll(const ReplacementList& Pairs);
    // The same with the kinds of the search texts: a cell whose whole text is one placeholder of
    // a number or date field becomes a number cell when the value reads as one (its style kept);
    // a cell holding a picture placeholder gets the picture (the value is its file) anchored at
    // it, the placeholder removed. The workbook is marked to recalculate when opened and its
    // formulas lose their cached results (the formulas stay). Empty kinds: ReplaceAll(Pairs).
    int ReplaceAll(const ReplacementList& Pairs, const PlaceholderKinds& Kinds);
    // Cells where a kind other than text took effect (number or date cells, pictures), counted
    // whether or not the value could be used.
    int TypedPlaceholders() const;

    // Field names of the placeholders in shared strings and sheet cells.
    QStringList PlaceholderNames();

    // Each part SaveXLSX would write in place of the one read, as the tree it would serialize.
    void
    VisitChangedParts(const std::function<void(const std::string& entry, pugi::xml_document& tree)>& visit);

    // For preparing a template: the cells where a number or date kind took effect, in the order
    // they were filled (sheets by number, cells in document order), whether or not the value was
    // a number. cell is the cell's element in the tree VisitChangedParts or
    // VisitUnchangedTypedSheets shows.
    struct TypedCell {
        int sheet = 0;
        pugi::xml_node_struct* cell = nullptr;
        size_t pair = 0; // index into the pairs filled
        PlaceholderKind kind;
        int style = 0; // the cell's style index as read (0 when it has none)
    };
    const std::vector<TypedCell>& TypedCells() const;
    // Each sheet that holds such a cell and that VisitChangedParts does not show (filling changed
    // nothing else in it).
    void VisitUnchangedTypedSheets(
        const std::function<void(const std::string& entry, pugi::xml_document& tree)>& visit);
    // The styles part number cells add to: its entry and tree as read. False when the workbook
    // has none (a number cell would add one) or names one it lacks.
    bool StylesAsRead(std::string& entry, const pugi::xml_document*& tree);

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace tess::produce
