/*
 * Describes the stored form of a session, built on the first call and shared by later ones, with
 * the user held as a link.
 */
#include "model/auth_model.h"

const CollectionSchema<AuthModel>& AuthModel::schema() {
    static const CollectionSchema<AuthModel> s = [] {
        CollectionSchema<AuthModel> s("AuthModel", -1943553617406958971);
        s.id(&AuthModel::id)
            .property("createdAt", &AuthModel::createdAt)
            .property("userLogId", &AuthModel::userLogId)
            .link("user", -3715564120415013660, &AuthModel::user);
        return s;
    }();
    return s;
}
