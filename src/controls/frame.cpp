/*
 * Builds the frame as a plain QWidget with an empty hint.
 */
#include "controls/frame.h"

TFrame::TFrame(QWidget* aParent) : QWidget(aParent) {}
