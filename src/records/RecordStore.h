#pragma once

#include <QString>

class RecordForm;
class TDM;

enum class SaveStatus { Saved, Locked, Failed };

struct SaveResult {
    SaveStatus status = SaveStatus::Failed;
    QString message; // the text to show when not saved
};

// Writes the record's values in one transaction: an insert for a new or copied record, an
// update for an existing one. Values are bound as named parameters; column names come only
// from the field definitions (DataFieldA). A locked record is never written. On failure
// everything is rolled back and message is "存储错误！\r\n错误原因：" + reason + "\r". After an
// insert the form holds the new identity and is no longer a copy.
SaveResult SaveData(TDM& dm, RecordForm& form);
