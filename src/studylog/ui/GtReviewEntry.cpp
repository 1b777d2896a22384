/*
 * Keeps one page maker for the whole process; until one is set it is an empty function, which
 * throws if called.
 */
#include "studylog/ui/GtReviewEntry.h"

namespace orv {

namespace {
GtReviewPageMaker& installedGtReviewPageMaker() {
  static GtReviewPageMaker maker;
  return maker;
}
}  // namespace

const GtReviewPageMaker& gtReviewPageMaker() { return installedGtReviewPageMaker(); }
void setGtReviewPageMaker(GtReviewPageMaker maker) { installedGtReviewPageMaker() = std::move(maker); }

}  // namespace orv
