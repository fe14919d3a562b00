#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include <cstdint>

#include "store/DomainTypes.hpp"
#include "store/SharedRecords.hpp"

namespace vellowstrand {

// How a source and its indexing state are shown: names, pictures, colours and the texts the
// source views announce. Plain data and functions, the same in every view.
namespace SourcePresentation {

// The artwork an agent icon draws for the source (see Artwork).
QString iconName(SourceKind source);

// A state's label, its symbol and its colour.
QString stateLabel(SourceIndexState state);
QString stateSymbol(SourceIndexState state);
QColor stateColor(SourceIndexState state, const QPalette& palette);

QString name(SourceKind source);
// The badge shows the name upper-cased; it is announced as written.
QString badgeText(SourceKind source);

// The icon inside an agent mark of the given size: half of it, at least 13.
double agentMarkIconSize(double markSize);

QString statusRowAccessibleName(const SourceOverview& overview);
QString quietStatisticAccessibleName(const QString& title, std::int64_t value);

}  // namespace SourcePresentation

}  // namespace vellowstrand
