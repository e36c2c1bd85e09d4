#pragma once

// The process-wide controllers on a fresh database per test, the sales counter's controller made
// anew for each test over a cart service that it does not start.

#include "controller/selling/selling_controller.h"
#include "controller/selling/selling_services.h"
#include "helper/password_storage.h"
#include "model/collections.h"
#include "support/db_fixture.h"

class ControllerFixture : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }
    void SetUp() override {
        DbFixture::SetUp();
        PasswordStorage::setIterationsForTesting(1000);
        resetSellingControllerForTesting(
            {.controller = [](CartService& s) { return std::make_unique<SellingController>(s); }});
        seller().set(std::nullopt);
    }
    void TearDown() override {
        PasswordStorage::setIterationsForTesting(PasswordStorage::kIterations);
        DbFixture::TearDown();
    }
    static Observable<std::optional<UsuarioModel>>& seller() {
        return sellingController().usuarioSeleccionado;
    }
    static UsuarioModel usuario(int64_t id, QString nombre, QString perfil = "User", QString estado = "ACT") {
        return UsuarioModel{id,
                            nombre,
                            "8-" + QString::number(id),
                            nombre.toLower() + "@x.pa",
                            std::nullopt,
                            perfil,
                            estado,
                            QDateTime::currentDateTime(),
                            std::nullopt};
    }
};
