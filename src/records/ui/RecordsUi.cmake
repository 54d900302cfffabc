# Windows of the record list and the record editor (library tess_records_ui). Included from
# src/produce/ui/CMakeLists.txt, next to the production window it opens.
if(NOT TARGET tess_records_ui)
  set(_records_ui ${CMAKE_SOURCE_DIR}/src/records/ui)
  tess_add_library(tess_records_ui UI
    SOURCES ${_records_ui}/RecordListLayout.cpp ${_records_ui}/RecordListModel.cpp ${_records_ui}/ColumnWidthFile.cpp
            ${_records_ui}/RecordListCommands.cpp ${_records_ui}/TfrmContractMag.cpp
            ${_records_ui}/TfrmEditAContract.cpp ${_records_ui}/TfrmLongTextEdit.cpp
    LINKS tess_produce_ui tess_produce tess_records tess_catalogue_ui tess_catalogue tess_convert tess_storage
          tess_common)
endif()
