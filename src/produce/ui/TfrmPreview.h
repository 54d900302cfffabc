#pragma once

#include "common/Namespaces.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class QLabel;
class QPdfDocument;
class QScrollArea;
class QTemporaryDir;
class QVBoxLayout;

namespace tess::produce::ui {

// Shows a filled document's PDF before a run: its pages as images, one under the other, as wide
// as the window. The window owns the temporary directory of the document and its PDF; both go
// when it closes.
class TfrmPreview : public QDialog {
    Q_OBJECT
public:
    // notes: what the clerk should know about the values filled in (shown above the pages).
    TfrmPreview(std::unique_ptr<QTemporaryDir> dir, const QString& pdf, const QString& title,
                const QStringList& notes = {}, QWidget* parent = nullptr);
    ~TfrmPreview() override;

    // Empty when the PDF was read, else why it could not be.
    QString loadError() const { return m_loadError; }
    int pageCount() const;
    // The page images shown, in page order.
    QList<QLabel*> pageLabels() const { return m_pageLabels; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Sizes every page as wide as the scroll area's viewport, then renders the ones in view.
    void renderPages();
    // Renders the pages within a screen of the view and lets go of the images of the others, so
    // that a long document neither holds every page in memory nor stalls before it is shown.
    void renderVisible();
    int pageWidth() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QPdfDocument* m_pdf = nullptr;
    QString m_loadError;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_pagesLayout = nullptr;
    QList<QLabel*> m_pageLabels;
    QList<int> m_pageTops; // of each page in the scrolled area
    int m_renderedWidth = 0;
    // Resizing renders again once the window stays still for a moment.
    QTimer m_rerender;
};

} // namespace tess::produce::ui
