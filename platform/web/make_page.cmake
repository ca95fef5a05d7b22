# Puts the page together: TEMPLATE with the program's script (MODULE, the
# wasm inside it) and the page's script (PAGE) written into it, as OUT.
# cmake -DTEMPLATE=page.html -DMODULE=quorvane98.js -DPAGE=page.js -DOUT=quorvane98.html -P make_page.cmake
file(READ ${TEMPLATE} html)
foreach(part MODULE PAGE)
  file(READ ${${part}} script)
  # A script element ends at the first "</script": none may be inside.
  string(REPLACE "</script" "<\\/script" script "${script}")
  string(REPLACE "/*@${part}@*/" "${script}" html "${html}")
endforeach()
file(WRITE ${OUT} "${html}")
