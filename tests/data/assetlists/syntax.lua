-- Does not compile.
list = { "images/icons/"
