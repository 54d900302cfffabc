#pragma once

#include "common/Namespaces.h"

#include <QString>
#include <QStringList>

namespace tess::records {

// What the formula engine tells the window that drives it. The record editor implements it; the
// import and the audit collect failures (below), so the engine runs without a window.
class FormulaHost {
public:
    virtual ~FormulaHost() = default;

    // A formula failed; message is the complete text to show in an error box.
    virtual void formulaError(const QString& message) = 0;
    // Status line after an identity number was checked: the checker's message in red when
    // isError, otherwise the normal title text in black.
    virtual void identityStatus(const QString& text, bool isError) = 0;
    // The window caption becomes text (after a valid identity number).
    virtual void captionChanged(const QString& text) = 0;
    // The value of the given row changed by a calculation; the editor repaints that cell.
    virtual void valueChanged(int row) { (void)row; }
};

// A host without a window: each distinct formula failure is collected into a list (an import's
// summary, an audit's findings); status line and caption are ignored.
class CollectingFormulaHost : public FormulaHost {
public:
    explicit CollectingFormulaHost(QStringList& errors) : m_errors(errors) {}
    void formulaError(const QString& message) override {
        if (!m_errors.contains(message))
            m_errors.append(message);
    }
    void identityStatus(const QString&, bool) override {}
    void captionChanged(const QString&) override {}

private:
    QStringList& m_errors;
};

} // namespace tess::records
