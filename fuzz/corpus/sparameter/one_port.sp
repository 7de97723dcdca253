; spectre
reference resistance
 p1 = 50
format freq:(real,imag)
1e9: 0.5 0.1
2e9: 0.4 0.2
3e9: 0.3 0.25
