/*
 * Previews a PDF: the constructor loads it into a QPdfDocument and adds one blank white label per
 * page inside a scroll area. renderPages sizes every label to the viewport width at its page's
 * aspect ratio and records each page's top in m_pageTops. renderVisible uses those tops to draw
 * only the pages near the view and to drop the others. Scrolling calls renderVisible directly.
 * Resize and show events restart a 150 ms single-shot timer, which lays out again if the width
 * changed and otherwise just renders. A load error leaves no page labels, so the timer is never
 * started.
 */
#include "produce/ui/TfrmPreview.h"

#include "common/Namespaces.h"
#include "common/ui/WidgetHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace tess::produce::ui {

namespace {
constexpr int kPageSpacing = 12;
constexpr int kMinPageWidth = 200;

// Error::None maps to an empty string, which the constructor treats as "loaded". Both password
// cases share one message, and all remaining errors get the generic text.
QString pdfErrorText(QPdfDocument::Error error) {
    switch (error) {
    case QPdfDocument::Error::None:
        return QString();
    case QPdfDocument::Error::FileNotFound:
        return QStringLiteral(u"找不到PDF文件。");
    case QPdfDocument::Error::InvalidFileFormat:
        return QStringLiteral(u"PDF文件格式无效。");
    case QPdfDocument::Error::IncorrectPassword:
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return QStringLiteral(u"PDF文件受密码保护。");
    case QPdfDocument::Error::DataNotYetAvailable:
    case QPdfDocument::Error::Unknown:
        break;
    }
    return QStringLiteral(u"无法读取PDF文件。");
}
} // namespace

TfrmPreview::TfrmPreview(std::unique_ptr<QTemporaryDir> dir, const QString& pdf, const QString& title,
                         const QStringList& notes, QWidget* parent)
    : QDialog(parent), m_dir(std::move(dir)), m_pdf(new QPdfDocument(this)) {
    setObjectName(QStringLiteral("TfrmPreview"));
    setWindowTitle(title);
    ResizeWithinScreen(this, QSize(900, 1000));

    auto* layout = new QVBoxLayout(this);
    if (!notes.isEmpty()) {
        QLabel* notesLabel = MakeLabel(this, notes.join(u'\n'));
        notesLabel->setObjectName(QStringLiteral("PreviewNotes"));
        notesLabel->setWordWrap(true);
        layout->addWidget(notesLabel);
    }
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("PreviewPages"));
    m_scroll->setWidgetResizable(true);
    // Pages are always as wide as the viewport, so there is nothing to scroll sideways.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setBackgroundRole(QPalette::Dark);
    auto* pages = new QWidget(m_scroll);
    m_pagesLayout = new QVBoxLayout(pages);
    m_pagesLayout->setSpacing(kPageSpacing);
    m_pagesLayout->setContentsMargins(kPageSpacing, kPageSpacing, kPageSpacing, kPageSpacing);
    m_scroll->setWidget(pages);
    layout->addWidget(m_scroll, 1);

    QPushButton* close = MakeButton(this, "TextClose", QStringLiteral(u"关闭"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &TfrmPreview::renderVisible);
    m_rerender.setSingleShot(true);
    m_rerender.setInterval(150);
    // A resize that leaves the width unchanged, for example a height-only change, only fills in
    // pages that came into view. A new width rebuilds every size.
    connect(&m_rerender, &QTimer::timeout, this, [this] {
        if (pageWidth() != m_renderedWidth)
            renderPages();
        else
            renderVisible();
    });

    m_loadError = pdfErrorText(m_pdf->load(pdf));
    // A file that opens but has no pages is also reported, so a non-empty loadError() always means
    // there is nothing to show.
    if (m_loadError.isEmpty() && m_pdf->pageCount() <= 0)
        m_loadError = QStringLiteral(u"PDF文件没有页面。");
    if (m_loadError.isEmpty()) {
        for (int i = 0; i < m_pdf->pageCount(); ++i) {
            auto* page = new QLabel(pages);
            page->setObjectName(QStringLiteral("PreviewPage"));
            page->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            // A page not rendered yet shows as a blank sheet.
            page->setStyleSheet(QStringLiteral("background: white;"));
            m_pagesLayout->addWidget(page);
            m_pageLabels << page;
        }
        // The trailing stretch keeps a short document at the top of the area instead of spreading
        // its pages out.
        m_pagesLayout->addStretch(1);
        // This first layout runs before the window is shown, so pageWidth() estimates the width
        // from the window size.
        renderPages();
    }
}

// The document is closed before its directory goes.
TfrmPreview::~TfrmPreview() {
    // Without this, m_pdf, a child, would be destroyed only by the QObject base destructor, after
    // m_dir has already removed the directory holding the file.
    m_pdf->close();
}

int TfrmPreview::pageCount() const {
    // After a failed load this reports 0, whatever the document object reports.
    return m_loadError.isEmpty() ? m_pdf->pageCount() : 0;
}

int TfrmPreview::pageWidth() const {
    // Before the window is laid out the viewport has no width of its own yet: the window's is
    // taken, less the scroll bar and the frames.
    const int available = isVisible() ? m_scroll->viewport()->width()
                                      : width() - m_scroll->verticalScrollBar()->sizeHint().width() - 40;
    // For example, a 500-pixel viewport gives 476-pixel pages; a 100-pixel viewport gives the
    // 200-pixel floor.
    return std::max(kMinPageWidth, available - 2 * kPageSpacing);
}

void TfrmPreview::renderPages() {
    const int width = pageWidth();
    m_renderedWidth = width;
    m_pageTops.clear();
    int top = kPageSpacing;
    for (QLabel* page : m_pageLabels) {
        // The count of tops recorded so far is the index of the current page.
        const QSizeF points = m_pdf->pagePointSize(int(m_pageTops.size()));
        const double aspect =
            points.width() > 0 && points.height() > 0 ? points.height() / points.width() : 297.0 / 210.0;
        const QSize size(width, qRound(width * aspect));
        // Dropping the old image makes renderVisible draw the page again at its new size, because
        // it skips pages that already have an image.
        page->setPixmap(QPixmap());
        page->setFixedSize(size);
        m_pageTops << top;
        top += size.height() + kPageSpacing;
    }
    renderVisible();
}

void TfrmPreview::renderVisible() {
    const int view = isVisible() ? m_scroll->viewport()->height() : height();
    // The window runs from one view above the scroll position to two views below it. For example,
    // at value 1000 with a 600-pixel view, pages overlapping 400 to 2200 are kept.
    const int from = m_scroll->verticalScrollBar()->value() - view;
    const int to = m_scroll->verticalScrollBar()->value() + 2 * view;
    const qreal ratio = devicePixelRatioF();
    for (int i = 0; i < m_pageLabels.size() && i < m_pageTops.size(); ++i) {
        QLabel* page = m_pageLabels[i];
        const bool near = m_pageTops[i] + page->height() >= from && m_pageTops[i] <= to;
        if (!near) {
            if (!page->pixmap().isNull())
                page->setPixmap(QPixmap());
            continue;
        }
        if (!page->pixmap().isNull())
            continue;
        // Rendering at device pixels and tagging the image with the ratio keeps pages sharp on
        // high-DPI screens while the label shows them at logical size.
        QImage image = m_pdf->render(i, page->size() * ratio);
        image.setDevicePixelRatio(ratio);
        page->setPixmap(QPixmap::fromImage(image));
    }
}

void TfrmPreview::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Restarting the timer on every event means a drag renders only once, 150 ms after the last
    // resize.
    if (!m_pageLabels.isEmpty())
        m_rerender.start();
}

void TfrmPreview::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_pageLabels.isEmpty())
        m_rerender.start();
}

} // namespace tess::produce::ui
