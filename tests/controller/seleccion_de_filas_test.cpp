#include "controller/seleccion_de_filas.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <algorithm>
#include <random>

namespace seleccion_de_filas_test {

std::vector<ProductoModel> filas(const std::vector<QString>& codigos) {
    std::vector<ProductoModel> out;
    for (const QString& c : codigos) {
        ProductoModel p;
        p.codigoPrincipal = c;
        p.descripcion = QStringLiteral("Producto ") + c;
        out.push_back(p);
    }
    return out;
}

// The choice as a list of products, taken literally: a box is checked when the list holds a product
// of the row's code; tapping a checked box removes every product of that code, tapping an unchecked
// one adds the row's product; select-all makes the list exactly the rows, unchecking it empties it.
class ListaLiteral {
  public:
    explicit ListaLiteral(std::vector<ProductoModel> filas) : _filas(std::move(filas)) {}
    bool marcada(std::size_t fila) const {
        return std::any_of(_lista.begin(), _lista.end(), [&](std::size_t i) {
            return _filas[i].codigoPrincipal == _filas[fila].codigoPrincipal;
        });
    }
    void alternar(std::size_t fila) {
        if (marcada(fila))
            std::erase_if(_lista, [&](std::size_t i) {
                return _filas[i].codigoPrincipal == _filas[fila].codigoPrincipal;
            });
        else
            _lista.push_back(fila);
    }
    void elegirTodas(bool todas) {
        _lista.clear();
        if (todas)
            for (std::size_t i = 0; i < _filas.size(); ++i) _lista.push_back(i);
    }
    std::vector<uint32_t> indices() const {
        std::vector<uint32_t> out(_lista.begin(), _lista.end());
        std::sort(out.begin(), out.end());
        return out;
    }

  private:
    std::vector<ProductoModel> _filas;
    std::vector<std::size_t> _lista;
};

TEST(SeleccionDeFilasTest, RowsOfOneCodeAreCheckedAndLeftOutTogether) {
    SeleccionDeFilas s;
    s.mostrar(FilasDeImportacion::agrupar(filas({"A", "B", "A", "C", "A"})));
    s.alternar(2);
    EXPECT_EQ(s.size(), 1u);
    for (const std::size_t fila : {0u, 2u, 4u}) EXPECT_TRUE(s.marcada(fila)) << fila;
    EXPECT_FALSE(s.marcada(1));
    EXPECT_FALSE(s.elegida(0)) << "only the tapped row is chosen";

    // Tapping another row of the code, checked through the first, leaves out both.
    s.alternar(4);
    EXPECT_TRUE(s.empty());
    EXPECT_FALSE(s.marcada(2));

    // Some rows, then select-all: each row once, in file order.
    s.alternar(1);
    s.alternar(0);
    s.elegirTodas(true);
    EXPECT_EQ(s.indices(), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    s.alternar(0);
    EXPECT_EQ(s.indices(), (std::vector<uint32_t>{1, 3}));
    s.clear();
    EXPECT_TRUE(s.empty());
    EXPECT_FALSE(s.marcada(3));
}

TEST(SeleccionDeFilasTest, FollowsTheLiteralListThroughAnyTaps) {
    // Few codes over many rows, so that most taps meet a code chosen through another row.
    std::mt19937 rng(20261217);
    std::vector<QString> codigos;
    for (int i = 0; i < 60; ++i) codigos.push_back(QString::number(rng() % 12));
    SeleccionDeFilas s;
    s.mostrar(FilasDeImportacion::agrupar(filas(codigos)));
    ListaLiteral literal(filas(codigos));
    for (int paso = 0; paso < 2000; ++paso) {
        const unsigned jugada = rng() % 20;
        if (jugada == 0) {
            const bool todas = rng() % 2;
            s.elegirTodas(todas);
            literal.elegirTodas(todas);
        } else {
            const std::size_t fila = rng() % codigos.size();
            s.alternar(fila);
            literal.alternar(fila);
        }
        ASSERT_EQ(s.indices(), literal.indices()) << "step " << paso;
        ASSERT_EQ(s.size(), literal.indices().size()) << "step " << paso;
        for (std::size_t fila = 0; fila < codigos.size(); ++fila)
            ASSERT_EQ(s.marcada(fila), literal.marcada(fila)) << "step " << paso << ", row " << fila;
    }
}

TEST(SeleccionDeFilasTest, NewRowsStartWithNothingChosenAndEveryChangeIsTold) {
    SeleccionDeFilas s;
    QSignalSpy changed(&s, &ObservableBase::changed);
    s.clear();
    EXPECT_EQ(changed.size(), 0) << "emptying an empty choice tells nobody";
    s.mostrar(FilasDeImportacion::agrupar(filas({"A", "B"})));
    s.elegirTodas(true);
    s.elegirTodas(true);
    s.alternar(1);
    EXPECT_EQ(changed.size(), 3);
    s.mostrar(FilasDeImportacion::agrupar(filas({"C", "D", "E"})));
    EXPECT_TRUE(s.empty());
    EXPECT_FALSE(s.marcada(0));
    EXPECT_EQ(s.filas()->filas.size(), 3u);
    // Out of range taps do nothing; with no rows, nothing is checked.
    s.alternar(7);
    EXPECT_TRUE(s.empty());
    s.mostrar(nullptr);
    EXPECT_FALSE(s.marcada(0));
    s.elegirTodas(true);
    EXPECT_TRUE(s.empty());
}

}  // namespace seleccion_de_filas_test
