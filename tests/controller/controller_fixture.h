/*
 * Gives controller tests a base fixture on top of the database one: hashing is made cheap, the
 * locator is able to supply the sales controller, and no seller is chosen when a test starts. The
 * locator and its controllers outlive a single test, so state kept in them is reset here by hand.
 */
#pragma once

// The process-wide controllers on a fresh database per test, with the sales counter's controller
// registered as start-up does.

#include "controller/selling/selling_controller.h"
#include "helper/password_storage.h"
#include "model/collections.h"
#include "service/backend/service_locator.h"
#include "support/db_fixture.h"

class ControllerFixture : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }
    void SetUp() override {
        DbFixture::SetUp();
        PasswordStorage::setIterationsForTesting(1000);
        // Registered once per process: the check lets every later SetUp reuse the first
        // registration.
        if (!serviceLocator().isRegistered<SellingController>())
            serviceLocator().registerLazySingleton<SellingController>(
                [] { return std::make_unique<SellingController>(); });
        seller().set(std::nullopt);
    }
    void TearDown() override {
        // The iteration count is shared too, so later tests would go on hashing with 1000 if it
        // were not put back.
        PasswordStorage::setIterationsForTesting(PasswordStorage::kIterations);
        DbFixture::TearDown();
    }
    static Observable<std::optional<UsuarioModel>>& seller() {
        return serviceLocator().get<SellingController>().usuarioSeleccionado;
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
