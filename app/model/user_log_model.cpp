/*
 * Describes how a login record is stored, with its link to a user, in one schema built on the
 * first call and shared afterwards.
 */
#include "model/user_log_model.h"

const CollectionSchema<UserLogModel>& UserLogModel::schema() {
    static const CollectionSchema<UserLogModel> s = [] {
        CollectionSchema<UserLogModel> s("UserLogModel", -5830810823649026845);
        s.id(&UserLogModel::id)
            .property("fechaLogOut", &UserLogModel::fechaLogOut)
            .property("fechaLogin", &UserLogModel::fechaLogin)
            .link("user", -8528034382970608106, &UserLogModel::user);
        return s;
    }();
    return s;
}
