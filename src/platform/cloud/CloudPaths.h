#pragma once
// The paths of the user document users/{uid} and of everything below it,
// spelled in this one place for the whole client.
#include <QString>
#include <initializer_list>

namespace orv::cloud {

// "users": the collection of the user documents.
QString usersCollection();
// "users/{uid}". Throws CloudError("invalid-argument") when uid is not one
// path segment, as joinPath does.
QString userDocPath(const QString& uid);
// "users/{uid}/{below...}": a collection or document below the user document,
// e.g. userSubPath(uid, {"todos", id}). Every segment is checked as joinPath checks it.
QString userSubPath(const QString& uid, std::initializer_list<QString> below);

}  // namespace orv::cloud
