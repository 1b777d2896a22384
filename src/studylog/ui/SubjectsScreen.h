#pragma once
// The subject management page ("Edit subject"), pushed as the route "SubjectsScreen".
class QWidget;

namespace orv {

class StudyDataProvider;

QWidget* createSubjectsScreen(StudyDataProvider& study);

}  // namespace orv
