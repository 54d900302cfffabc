#pragma once

// Each subsystem keeps its names in a namespace of its own, and its windows in a "ui" namespace
// inside it, so that two types or functions of one name in different subsystems are always
// different entities and can never be confused at link time. A subsystem sees the names of the
// subsystems it builds on (a window namespace also sees its subsystem's names).

namespace tess::common {}
namespace tess::common::ui {}
namespace tess::storage {
using namespace tess::common;
}
namespace tess::convert {
using namespace tess::storage;
}
namespace tess::ooxml {
using namespace tess::common;
}
namespace tess::catalogue {
using namespace tess::storage;
}
namespace tess::records {
using namespace tess::storage;
using namespace tess::convert;
} // namespace tess::records
namespace tess::produce {
using namespace tess::records;
using namespace tess::ooxml;
} // namespace tess::produce
namespace tess::importing {
using namespace tess::records;
}
namespace tess::app {
using namespace tess::storage;
}
namespace tess::produce::ui {
using namespace tess::common::ui;
}
namespace tess::importing::ui {
using namespace tess::common::ui;
}
namespace tess::catalogue::ui {
using namespace tess::common::ui;
using namespace tess::convert;
using namespace tess::produce;
} // namespace tess::catalogue::ui
namespace tess::records::ui {
using namespace tess::catalogue;
using namespace tess::catalogue::ui;
using namespace tess::produce;
using namespace tess::produce::ui;
} // namespace tess::records::ui
namespace tess::app::ui {
using namespace tess::catalogue;
using namespace tess::catalogue::ui;
using namespace tess::records;
using namespace tess::records::ui;
using namespace tess::produce;
using namespace tess::produce::ui;
using namespace tess::importing;
using namespace tess::importing::ui;
} // namespace tess::app::ui
namespace tess::cli {
using namespace tess::app;
using namespace tess::catalogue;
using namespace tess::produce;
using namespace tess::importing;
} // namespace tess::cli

// The programs' entry points, the tests, the benchmarks and the fuzz targets see every subsystem.
namespace tess::all {
using namespace tess::app::ui;
using namespace tess::cli;
} // namespace tess::all
