# Answers of the account service: its records, its error bodies, and the tokens it mints.
vorrata_add_fuzzer(AccountJsonFuzz SOURCES AccountJsonFuzz.cpp LIBS vorrata_account)
