// The production window's check before a run: computed values recomputed from their sources and
// field values checked, with the choice to recompute and save, produce anyway, or stop.
#include "produce/ui/TfrmProduct.h"

#include "common/Namespaces.h"
#include "common/Session.h"
#include "common/UserPrompt.h"
#include "common/ui/WidgetHelpers.h"
#include "produce/ui/ProductRecordModel.h"
#include "produce/ui/TfrmAuditReport.h"
#include "records/RecordAudit.h"

#include <QLabel>

namespace tess::produce::ui {

bool TfrmProduct::confirmRecordAudit(const QList<qint64>& ids) {
    RecordAudit audit(m_dm, m_session.DBPath);
    AuditResult result;
    if (!RunGuarded(
            m_prompt, [&] { result = audit.Run(ActTypeCode, ids); }, QStringLiteral(u"生成前检查记录失败：")))
        return false;
    if (result.clean())
        return true;
    TfrmAuditReport report(result, this);
    const int choice = m_prompt.execDialog(report);
    if (choice == TfrmAuditReport::ProduceAnyway)
        return true;
    if (choice != TfrmAuditReport::Recompute)
        return false;
    int changed = 0;
    if (!RunGuarded(
            m_prompt, [&] { changed = audit.SaveRecomputed(ActTypeCode, result); }, StorageErrorText()))
        return false;
    m_recordsChanged = m_recordsChanged || changed > 0;
    // The grid shows what the documents will receive.
    if (!RunGuarded(m_prompt, [&] {
            m_recordModel->setRecords(m_fields, m_engine->Records(ActTypeCode, SelIDList, m_fields));
        }))
        return false;
    LabelHint->setText(QStringLiteral(u"已重新计算并保存 %1 条记录").arg(changed));
    return true;
}

} // namespace tess::produce::ui
